// CDDB servers for tests, served by HttpServer: one that answers each
// command from a table, and one that serves the xmcd entries of a folder
// (FOLDER/category/discid), as build/bin/fake-cddb does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/cd_image.h"
#include "support/http_server.h"

namespace testsupport {

// Answers a request by its decoded "cmd" ("cddb query 09000303 3 ..."); a
// command the table lacks gets "500 Unrecognized command.".
HttpServer::Handler cddbReplies(std::map<std::string, HttpResponse> byCommand);

// Serves the entries of `folder`: a query finds every file named by the
// disc ID in a category folder (none 202, one 200, several 211 with a list),
// a read sends the file after a 210 line and ends it with ".".
HttpServer::Handler cddbFolder(const std::string& folder);

// "210 ... follows" and the entry's lines, each ended by CR LF, then ".".
std::string readReply(const std::string& category, const std::string& discId,
                      const std::string& entry);

// An xmcd entry: "artist / album", the titles in order, and DYEAR and DGENRE
// lines when those are not empty.
std::string xmcdEntry(const std::string& artist, const std::string& album,
                      const std::vector<std::string>& titles, const std::string& year = "",
                      const std::string& genre = "");

// A disc image in a drive, as the lookup sees it: its table-of-contents
// text, the query command for it and its Windows CD ID.
struct LookupDisc {
  CdImage image;
  std::string toc;
  std::string query;  // "cddb query " + toc
  std::string cdId;
};
// Writes an image of audio tracks of `sectors` into `folder` and makes it
// the only drive, `drive` ("E:").
LookupDisc PutLookupDisc(const std::string& folder, const std::string& drive,
                         const std::vector<int32_t>& sectors);

}  // namespace testsupport
