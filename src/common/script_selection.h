// The files that Nautilus hands the suite's scripts. A script is a link to
// the main program; Nautilus starts it with the chosen names as arguments,
// but rewrites the "%" sequences in them first ("a%F.wav" arrives as "a.wav"),
// so the program takes the choice from the environment instead, where
// Nautilus lists it as URIs that keep every byte of every name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The variable in which Nautilus lists the chosen files for a script.
inline constexpr char kSelectedUrisVariable[] = "NAUTILUS_SCRIPT_SELECTED_URIS";

struct UriSelection {
  // The arguments for the start: each local file's path, and each audio CD
  // address ("cdda://sr0/") as it is.
  std::vector<std::string> arguments;
  // The lines that name no file of this computer, as they were.
  std::vector<std::string> refused;
};

// Reads the variable's text: one URI a line, each line ending with a line
// feed (the last one may lack it); empty lines are passed over. A URI
// "file:///path" or "file://localhost/path" gives the path, each "%XX" the
// byte it stands for; its other characters are taken as they are. A "cdda:"
// address goes on as it is. Any other line is refused: another scheme, a
// file of another host, a path that is not absolute, a broken "%" escape, a
// query or fragment ("?", "#"), and a path that would hold a NUL.
UriSelection ReadSelectedUris(std::string_view text);

// True when the main program was started by `argv0`, the name of one of the
// suite's Nautilus scripts (in its folder, or where an older version put them
// among the user's scripts), with Nautilus's variable set. Its arguments are
// then read by nothing, Qt included: they are what Nautilus rewrote.
bool StartedAsNautilusScript(const std::string& argv0);

// The arguments of such a start: the selection that the variable lists,
// after a box that names what it lists that is not a file of this computer.
std::vector<std::string> NautilusScriptArguments();

}  // namespace corvane
