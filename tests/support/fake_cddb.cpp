/*
 * Fakes a CDDB server for lookup tests: each handler maps a request's command to a reply of
 * numbered lines ended by CR LF, with lists closed by a lone dot. cddbReplies answers from a fixed
 * table, while cddbFolder answers from a folder of category subfolders holding entries named by
 * disc ID. PutLookupDisc writes an image, maps it to a drive and reads back its TOC text and ID to
 * form the query the program would send. xmcdEntry and readReply build the entry text and the read
 * reply.
 */
#include "support/fake_cddb.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/drives.h"
#include "platform/lookup_protocol.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

constexpr char kCrLf[] = "\r\n";

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The entry's lines, each without its line end.
std::vector<std::string> linesOf(const std::string& entry) {
  std::vector<std::string> lines;
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);) {
    // Entries may end lines with CR LF or LF; one trailing CR is dropped so both give the same
    // lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string titleOf(const std::string& entry) {
  std::string title;
  // Every DTITLE line's value is appended in order, so a title split over several lines comes out
  // whole.
  for (const std::string& line : linesOf(entry))
    if (line.rfind("DTITLE=", 0) == 0) title += line.substr(7);
  return title;
}

bool isCategory(const std::string& name) {
  // Only non-empty names of lowercase letters count as categories, so a folder such as "Rock" or a
  // name such as ".." is refused.
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::string readReply(const std::string& category, const std::string& discId,
                      const std::string& entry) {
  std::string out = "210 " + category + " " + discId +
                    " CD database entry follows (until terminating `.')" + kCrLf;
  for (const std::string& line : linesOf(entry)) out += line + kCrLf;
  return out + "." + kCrLf;
}

std::string xmcdEntry(const std::string& artist, const std::string& album,
                      const std::vector<std::string>& titles, const std::string& year,
                      const std::string& genre) {
  // DYEAR and DGENRE are left out when empty; track titles are numbered from TTITLE0.
  std::string out = std::string("# xmcd") + kCrLf + "DTITLE=" + artist + " / " + album + kCrLf;
  if (!year.empty()) out += "DYEAR=" + year + kCrLf;
  if (!genre.empty()) out += "DGENRE=" + genre + kCrLf;
  for (size_t i = 0; i < titles.size(); ++i)
    out += "TTITLE" + std::to_string(i) + "=" + titles[i] + kCrLf;
  return out;
}

LookupDisc PutLookupDisc(const std::string& folder, const std::string& drive,
                         const std::vector<int32_t>& sectors) {
  LookupDisc disc;
  disc.image = WriteCdImage(folder, "lookup", sectors);
  SetDrives({{drive, disc.image.cuePath}});
  // If the TOC cannot be read, toc and cdId stay empty and the query is just "cddb query ".
  const std::optional<platform::Toc> toc = platform::ReadDriveToc(drive);
  if (toc) {
    disc.toc = platform::CddbTocText(*toc);
    disc.cdId = platform::WindowsCdId(*toc);
  }
  disc.query = "cddb query " + disc.toc;
  return disc;
}

HttpServer::Handler cddbReplies(std::map<std::string, HttpResponse> byCommand) {
  return [byCommand = std::move(byCommand)](const HttpRequest& request) {
    const auto found = byCommand.find(request.cmd);
    if (found != byCommand.end()) return found->second;
    return HttpResponse::ok(std::string("500 Unrecognized command.") + kCrLf);
  };
}

HttpServer::Handler cddbFolder(const std::string& folder) {
  return [folder](const HttpRequest& request) {
    const std::vector<std::string> w = wordsOf(request.cmd);
    // The third word is the disc ID; any further query words are ignored.
    if (w.size() >= 3 && w[0] == "cddb" && w[1] == "query") {
      std::vector<std::string> lines;
      std::error_code ec;
      // The error code keeps a missing folder from throwing: the loop then sees no entries and the
      // answer is 202.
      for (const auto& category : fs::directory_iterator(folder, ec)) {
        const std::string name = category.path().filename().string();
        const fs::path entry = category.path() / w[2];
        if (isCategory(name) && fs::is_regular_file(entry, ec))
          lines.push_back(name + " " + w[2] + " " + titleOf(fileText(entry)));
      }
      // Sorting makes the order of matches independent of the directory order.
      std::sort(lines.begin(), lines.end());
      if (lines.empty()) return HttpResponse::ok(std::string("202 No match found.") + kCrLf);
      // One match gives a single 200 line; several give a 211 list closed by a dot.
      if (lines.size() == 1) return HttpResponse::ok("200 " + lines[0] + kCrLf);
      std::string out = std::string("211 Found inexact matches, list follows (until terminating `.')") + kCrLf;
      for (const std::string& line : lines) out += line + kCrLf;
      return HttpResponse::ok(out + "." + kCrLf);
    }
    if (w.size() == 4 && w[0] == "cddb" && w[1] == "read") {
      const fs::path entry = fs::path(folder) / w[2] / w[3];
      std::error_code ec;
      // A read needs exactly four words and an ID without a slash, so the entry path stays one
      // level under its category.
      if (isCategory(w[2]) && w[3].find('/') == std::string::npos && fs::is_regular_file(entry, ec))
        return HttpResponse::ok(readReply(w[2], w[3], fileText(entry)));
      // Every failed read answers 401 naming the category and ID that were asked for.
      return HttpResponse::ok("401 " + w[2] + " " + w[3] + " No such CD entry in database." + kCrLf);
    }
    return HttpResponse::ok(std::string("500 Unrecognized command.") + kCrLf);
  };
}

}  // namespace testsupport
