// CDDB servers for tests, served by HttpServer: one that answers each
// command from a table, and one that serves the xmcd entries of a folder
// (FOLDER/category/discid), as build/bin/fake-cddb does.
#pragma once

#include <map>
#include <string>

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

}  // namespace testsupport
