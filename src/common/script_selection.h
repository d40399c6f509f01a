// The files that Nautilus hands the suite's scripts. A script is a link to
// the main program; Nautilus starts it with the chosen names as arguments,
// but rewrites the "%" sequences in them first ("a%F.wav" arrives as "a.wav"),
// so the program takes the choice from the environment instead, where
// Nautilus lists it as URIs that keep every byte of every name, and, for
// each chosen file that has one, its local path: the place where the desktop
// mounts a network share gives its files one too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The variable in which Nautilus lists the chosen files for a script.
inline constexpr char kSelectedUrisVariable[] = "NAUTILUS_SCRIPT_SELECTED_URIS";
// The variable in which Nautilus lists the local paths of the chosen files:
// one a line, in the order of the choice, for each chosen file that has one.
inline constexpr char kSelectedPathsVariable[] = "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS";
// The variable in which Nautilus gives the URI of the place the script was
// run in ("cdda://sr0/" in an audio CD's view).
inline constexpr char kCurrentUriVariable[] = "NAUTILUS_SCRIPT_CURRENT_URI";

struct UriSelection {
  // The arguments for the start, in the order of the choice: each local
  // file's path, each audio CD address ("cdda://sr0/Track%201.wav") as it is,
  // and the local path of each other place that has one.
  std::vector<std::string> arguments;
  // The lines that name no file of this computer, as they were.
  std::vector<std::string> refused;
};

// Reads the variables' texts. `uris` lists one URI a line, each line ending
// with a line feed (the last one may lack it); empty lines are passed over.
// A URI "file:///path" or "file://localhost/path" gives the path, each "%XX"
// the byte it stands for; its other characters are taken as they are. A
// "cdda:" address goes on as it is. Any other place (a network share,
// "smb://host/share/a.wav") gives the local path that `paths` lists for it.
// `paths` lists one path a line, each ending with a line feed, and leaves out
// the chosen files that have none; so it cannot carry a name that holds a
// line feed unambiguously, and a file URI's path is always taken from the
// URI. A line of `paths` stands for another place only when its name is the
// last part of that place's URI and the two lists fit together in no other
// way. Any other line is refused: another place without a local path, a file
// of another host, a path that is not absolute, a broken "%" escape, a query
// or fragment ("?", "#"), and a path that would hold a NUL.
// With nothing chosen, `current`, the URI of the place the script was run
// in, stands for its whole disc when it is an audio CD ("cdda://sr0/", or the
// file URI of the folder in which the desktop mounts one): the script was run
// from the empty background of the disc's view, where Rip rips the disc. Any
// other place gives nothing.
UriSelection ReadSelectedUris(std::string_view uris, std::string_view paths = {},
                              std::string_view current = {});

// True when the main program was started by `argv0`, the name of one of the
// suite's Nautilus scripts (in its folder, or where an older version put them
// among the user's scripts), with Nautilus's variable set. Its arguments are
// then read by nothing, Qt included: they are what Nautilus rewrote.
bool StartedAsNautilusScript(const std::string& argv0);

// The arguments of such a start: the selection that the variables list,
// after a box that names what they list that is not a file of this computer.
std::vector<std::string> NautilusScriptArguments();

}  // namespace corvane
