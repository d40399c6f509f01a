// Texts of the main program's boxes that more than one command shows.
#pragma once

#include <string>

namespace corvane {

// Shown when the CD drives cannot be reached, before the tester is started.
inline constexpr char kAspiNotReadyTitle[] = "ASPI Has NOT initialised";
inline constexpr char kAspiNotReadyText[] =
    "ASPI Has NOT initialised\r\n\r\n"
    "Corvane tester will now run\r\n"
    "The tester will detect ASPI layer and test it\r\n"
    "and provide results log to fix it.\r\n\r\n"
    "Corvane will close for test,\r\n"
    "Run again after test complete and ASPI is operational.\r\n\r\n"
    "ASPI is the most superior ripping method and the only\r\n"
    "type supported in Corvane to assure quality.\r\n\r\n"
    "Press OK to run tester.";

// The box of a CD drive whose disc cannot be opened; `code` is the CD
// extraction control's answer to the opening, `reason` the system's reason
// when the control gave one (its OpenError).
void ShowCannotOpenCd(int code, const std::string& reason = {});

}  // namespace corvane
