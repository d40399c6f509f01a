// The test of the CD access layer over simulated Windows folders: driver
// files with versions, registry values, the user's answers and whether the
// user is an administrator, against the exact log lines, boxes and verdicts.
#include <filesystem>
#include <optional>

#include "support/fake_identity.h"
#include "support/file_size_limit.h"
#include "tester/aspi_layer.h"
#include "tester_fixture.h"

namespace fs = std::filesystem;
using platform::Answer;
using testertest::LogLine;

namespace {

using Version = std::optional<std::array<uint16_t, 4>>;
// Logged as "4.60.1021", the full four-part version; logs show only the first three parts.
constexpr std::array<uint16_t, 4> k460{4, 60, 1021, 0};
// Logged as "4.60.0". It makes the other three NT files differ from a 4.71 wnaspi32.dll.
constexpr std::array<uint16_t, 4> k460Short{4, 60, 0, 0};
// On NT, a wnaspi32.dll of this version is reported as the 4.7 update and sets `Adaptec47Found`.
constexpr std::array<uint16_t, 4> k471{4, 71, 2, 0};
// With this version, wnaspi32.dll counts as Windows' own library, reported as "Windows(OEM) ASPI
// Drivers" on 9x.
constexpr std::array<uint16_t, 4> kOwn{1, 0, 0, 0};

// `kApix` holds ExcludeMiniports on 9x, and `kParameters` holds it on NT, under `kAspi`.
const std::string kAspi = tovrtest::kAspiKey;
const std::string kParameters = tovrtest::kAspiParametersKey;
const std::string kApix = tovrtest::kApixKey;

// One simulated registry value. When `dword` is set the value is written with `setDword`,
// otherwise `text` is written with `setString`.
struct Value {
  std::string key;
  std::string name;
  std::optional<uint32_t> dword;  // else the text
  std::string text;
};

// One table row. `files` are paths under the simulated Windows folder, each with a version or
// `nullopt` for a file that has no version record. `answers` are queued for the message boxes in
// order. `admin` selects user id 0 rather than 1000. `log` holds the lines expected after the run,
// and `boxes` the titles of the boxes shown.
struct Case {
  const char* what;
  bool nt;
  std::vector<std::pair<std::string, Version>> files;
  std::vector<Value> values;
  std::vector<Answer> answers;
  bool admin;
  std::vector<LogLine> log;
  std::vector<std::string> boxes;
  bool driversOk, registryOk, fixPending, adaptec47;
  bool hiveUnwritable = false;  // the registry can be read but not written (a full disk)
};

// The four NT driver files, all carrying the same version `v`.
const std::vector<std::pair<std::string, Version>> kNtFiles(Version v) {
  return {{"system/winaspi.dll", v}, {"system/wowpost.exe", v},
          {"system32/drivers/aspi32.sys", v}, {"system32/wnaspi32.dll", v}};
}

// The three NT DWORD values, with Start left out when `withStart` is false. ExcludeMiniports is
// added only when `exclude` is not null, so an empty text is a present value that is empty.
std::vector<Value> ntRegistry(const char* exclude, bool withStart = true) {
  std::vector<Value> values = {{kAspi, "ErrorControl", 1, ""}, {kAspi, "Type", 1, ""}};
  if (withStart) values.push_back({kAspi, "Start", 1, ""});
  if (exclude) values.push_back({kParameters, "ExcludeMiniports", std::nullopt, exclude});
  return values;
}

// The lines for four NT files found with one version, then the heading that opens the registry
// check.
std::vector<LogLine> ntFound(const std::string& v) {
  return {{3, " Found winaspi.dll " + v},  {3, " Found wowpost.exe " + v},
          {3, " Found aspi32.sys " + v},   {3, " Found wnaspi32.dll " + v},
          {3, " Adaptec ASPI Drivers found"}, {2, " ASPI REGISTRY ENTRIES TEST:"}};
}

// `a` is taken by value, so a chain such as `ntFound(...) + kDwordsFound + ...` builds a new list
// and leaves the constants untouched.
std::vector<LogLine> operator+(std::vector<LogLine> a, const std::vector<LogLine>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The check reports ErrorControl, Start, Type in that order, whatever order `ntRegistry` wrote
// them in.
const std::vector<LogLine> kDwordsFound = {
    {3, " Found [ErrorControl] entry"}, {3, " Found [Start] entry"}, {3, " Found [Type] entry"}};

const std::vector<LogLine> kToFix9x = {{1, " TO FIX: install ASPI drivers:"},
                                       {1, " wnaspi32.dll"},
                                       {1, " winaspi.dll"},
                                       {1, " apix.vxd"},
                                       {1, " SOLUTION: Use Get ASPI Drivers button next"}};

const std::vector<LogLine> kOddFiles = {{1, " The reason for odd files in most case"},
                                        {1, " is other programs installing one or"},
                                        {1, " another of its own ASPI drivers"},
                                        {1, " instead of using proper Adaptec drivers."},
                                        {1, " Adaptec now distribute them freely"},
                                        {1, " SOLUTION: Use Get ASPI Drivers button next"}};

// Builds a new vector on each call. The test takes one row by `GetParam()`, and the instantiation
// uses `size()` for the index range.
std::vector<Case> cases() {
  return {
      {"no driver file and no key: the built-in CD layer",
       true, {}, {}, {}, true,
       {{3, " Built-in CD access layer found"}},
       {}, true, true, false, false},
      {"a key alone is no built-in layer",
       true, {}, {{kApix, "ExcludeMiniports", std::nullopt, ""}}, {}, true,
       {{4, " winaspi.dll NOT found"}, {4, " wowpost.exe NOT found"}, {4, " aspi32.sys NOT found"},
        {4, " wnaspi32.dll NOT found"}, {1, " Requires ASPI driver files"}, {1, " winaspi.dll"},
        {1, " wowpost.exe"}, {1, " aspi32.sys"}, {1, " wnaspi32.dll"},
        {1, " SOLUTION: Use Get ASPI Drivers button next"}},
       {}, false, false, false, false},
      {"NT, versions differ and wnaspi32.dll is a 4.7 update",
       true,
       {{"system/winaspi.dll", k460Short}, {"system/wowpost.exe", k460Short},
        {"system32/drivers/aspi32.sys", k460Short}, {"system32/wnaspi32.dll", k471}},
       ntRegistry(""), {}, true,
       std::vector<LogLine>{{3, " Found winaspi.dll 4.60.0"}, {3, " Found wowpost.exe 4.60.0"},
                            {3, " Found aspi32.sys 4.60.0"}, {3, " Found wnaspi32.dll 4.71.2"},
                            {1, " NOTE: Found Adaptec 4.7 update"}, {4, " ASPI drivers"},
                            {4, " DRIVER FILES VERSION"}, {1, " These 2 files must be the same"},
                            {1, " version as each other:"}, {1, " aspi32.sys"},
                            {1, " wnaspi32.dll"}, {1, " These 2 files must be the same"},
                            {1, " version as each other:"}, {1, " winaspi.dll"},
                            {1, " wowpost.exe"}} + kOddFiles,
       {}, false, false, false, true},
      {"NT, ATAPI excluded, cleared on Yes by a user who is no administrator; names in any case",
       true,
       {{"SYSTEM/WinAspi.DLL", k460}, {"SYSTEM/wowpost.exe", k460},
        {"system32/DRIVERS/ASPI32.SYS", k460}, {"system32/wnaspi32.dll", k460}},
       ntRegistry("ATAPI"), {Answer::Yes, Answer::OK}, false,
       ntFound("4.60.1021") + kDwordsFound +
           std::vector<LogLine>{{3, " Found [ExcludeMiniports] entry"},
                                {4, " ExcludeMiniports entry value is not empty"},
                                {4, " The ATAPI entry may need to be removed"},
                                {3, " Cleared ExcludeMiniports reg entry."}},
       {"Fix ExcludeMiniports entry ?", "tovrtest"}, true, true, true, false},
      {"NT, another value excluded, No: the Filled lines",
       true, kNtFiles(k460), ntRegistry("SCSI"), {Answer::No}, true,
       ntFound("4.60.1021") + kDwordsFound +
           std::vector<LogLine>{{3, " Found [ExcludeMiniports] entry"},
                                {4, " ExcludeMiniports entry value is not empty as it should be"},
                                {4, " The entry SCSI may need to be removed"},
                                {4, " Filled Registry entry must be cleared (no string value set)"},
                                {4, " Key: HKEY_LOCAL_MACHINE\\" + kParameters},
                                {4, " Filled Entry: ExcludeMiniports=\""}},
       {"Fix ExcludeMiniports entry ?"}, true, false, false, false},
      {"NT, a clear that fails",
       true, kNtFiles(k460), ntRegistry("SCSI"), {Answer::Yes, Answer::OK}, true,
       ntFound("4.60.1021") + kDwordsFound +
           std::vector<LogLine>{{3, " Found [ExcludeMiniports] entry"},
                                {4, " ExcludeMiniports entry value is not empty as it should be"},
                                {4, " The entry SCSI may need to be removed"},
                                {4, " Did not clear ExcludeMiniports entries"},
                                {4, " Filled Registry entry must be cleared (no string value set)"},
                                {4, " Key: HKEY_LOCAL_MACHINE\\" + kParameters},
                                {4, " Filled Entry: ExcludeMiniports=\""}},
       {"Fix ExcludeMiniports entry ?", "Fix Entry failed"}, true, false, false, false, true},
      {"NT, ExcludeMiniports missing, added on Yes",
       true, kNtFiles(k460), ntRegistry(nullptr), {Answer::Yes}, true,
       ntFound("4.60.1021") + kDwordsFound +
           std::vector<LogLine>{{4, " [ExcludeMiniports] entry NOT found"},
                                {3, " Fixed ASPI reg entry."}},
       {"Fix ASPI reg entry ?"}, true, true, true, false},
      {"NT, ExcludeMiniports missing, an add that fails",
       true, kNtFiles(k460), ntRegistry(nullptr), {Answer::Yes, Answer::OK}, true,
       ntFound("4.60.1021") + kDwordsFound +
           std::vector<LogLine>{{4, " [ExcludeMiniports] entry NOT found"},
                                {4, " Did not Fix Reg entries"},
                                {4, " Missing Registry entry must be set"},
                                {4, " Missing Key: HKEY_LOCAL_MACHINE\\" + kParameters},
                                {4, " Missing Entry: ExcludeMiniports=\""}},
       {"Fix ASPI reg entry ?", "Fix Entry failed"}, true, false, false, false, true},
      {"NT, Start missing: no add question",
       true, kNtFiles(k460), ntRegistry(nullptr, false), {}, true,
       ntFound("4.60.1021") +
           std::vector<LogLine>{{3, " Found [ErrorControl] entry"},
                                {4, " [Start] entry NOT found"},
                                {3, " Found [Type] entry"},
                                {4, " [ExcludeMiniports] entry NOT found"},
                                {4, " Missing Registry entries must be set"},
                                {1, " SOLUTION: Get ASPI Drivers next window"}},
       {}, true, false, false, false},
      {"NT, files without a version record count as equal",
       true, kNtFiles(std::nullopt), ntRegistry(""), {}, true,
       ntFound("N/A") + kDwordsFound +
           std::vector<LogLine>{{3, " Found [ExcludeMiniports] entry"}},
       {}, true, true, false, false},
      {"9x, Windows' own ASPI library with winaspi.dll",
       false, {{"system32/wnaspi32.dll", kOwn}, {"system32/winaspi.dll", k460}}, {}, {}, true,
       {{3, " Found wnaspi32.dll 1.0.0"}, {3, " Found winaspi.dll 4.60.1021"},
        {3, " Windows(OEM) ASPI Drivers found"}},
       {}, true, true, false, false},
      {"9x, Windows' own ASPI library without winaspi.dll",
       false, {{"system32/wnaspi32.dll", kOwn}}, {}, {}, true,
       std::vector<LogLine>{{3, " Found wnaspi32.dll 1.0.0"}, {4, " winaspi.dll NOT found"},
                            {4, " one driver missing"}} + kToFix9x,
       {}, false, true, false, false},
      {"9x, apix.vxd of another version",
       false,
       {{"system32/wnaspi32.dll", k460}, {"system32/winaspi.dll", k460},
        {"system32/iosubsys/apix.vxd", k471}},
       {}, {}, true,
       std::vector<LogLine>{{3, " Found wnaspi32.dll 4.60.1021"},
                            {3, " Found winaspi.dll 4.60.1021"}, {3, " Found apix.vxd 4.71.2"},
                            {4, " FAIL: ASPI drivers"}, {4, " DRIVER FILES VERSION ERROR:"},
                            {1, " These 2 files must be the same version:"},
                            {1, " wnaspi32.dll"}, {1, " apix.vxd"}} + kOddFiles,
       {}, false, false, false, false},
      {"9x, drivers there, ExcludeMiniports missing and not added",
       false,
       {{"system32/wnaspi32.dll", k460}, {"system32/winaspi.dll", k460},
        {"system32/iosubsys/apix.vxd", k460}},
       {}, {Answer::No}, true,
       {{3, " Found wnaspi32.dll 4.60.1021"}, {3, " Found winaspi.dll 4.60.1021"},
        {3, " Found apix.vxd 4.60.1021"}, {3, " Adaptec ASPI Drivers found"},
        {4, " [ExcludeMiniports] entry NOT found"}, {4, " Missing Registry entry must be set"},
        {4, " Missing Key: HKEY_LOCAL_MACHINE\\" + kApix},
        {4, " Missing Entry: ExcludeMiniports=\""}},
       {"Fix ASPI reg entry ?"}, true, false, false, false},
      {"9x, a filled value cleared on Yes, with no administrator warning",
       false,
       {{"system32/wnaspi32.dll", k460}, {"system32/winaspi.dll", k460},
        {"system32/iosubsys/apix.vxd", k460}},
       {{kApix, "ExcludeMiniports", std::nullopt, "ESDI_506"}}, {Answer::Yes}, false,
       {{3, " Found wnaspi32.dll 4.60.1021"}, {3, " Found winaspi.dll 4.60.1021"},
        {3, " Found apix.vxd 4.60.1021"}, {3, " Adaptec ASPI Drivers found"},
        {3, " Found [ExcludeMiniports] entry"},
        {4, " [ExcludeMiniports] entry value is not empty as it should be"},
        {1, " The entry ESDI_506 may need to be removed"},
        {3, " Cleared ExcludeMiniports reg entry."}},
       {"Fix ExcludeMiniports entry ?"}, true, true, true, false},
      {"9x, no library at all",
       false, {{"system32/winaspi.dll", k460}}, {}, {}, true,
       std::vector<LogLine>{{4, " wnaspi32.dll NOT found"}, {3, " Found winaspi.dll 4.60.1021"},
                            {4, " Drivers missing"}} + kToFix9x,
       {}, false, false, false, false},
  };
}

class AspiDriversTest : public testertest::TesterTest {};

// Parameterised by the row index into `cases()`.
class AspiDriversTable : public testertest::TesterTest,
                         public ::testing::WithParamInterface<size_t> {};

TEST_P(AspiDriversTable, FindingsBoxesAndVerdicts) {
  // A copy, because `cases()` returns a temporary.
  const Case c = cases()[GetParam()];
  SCOPED_TRACE(c.what);
  for (const auto& [path, version] : c.files) windowsFile(path, version);
  for (const Value& v : c.values) {
    if (v.dword) setDword(v.key, v.name, *v.dword);
    else setString(v.key, v.name, v.text);
  }
  // Files and values are set before the switch to 9x, and `window()` is first taken after it, so
  // the window sees both.
  if (!c.nt) windows9x();
  // The identity lasts to the end of the test, so every administrator check made during
  // `TestAspiDrivers` sees it.
  testsupport::FakeIdentity identity(c.admin ? 0 : 1000, {"users"});
  auto& w = window();
  ASSERT_EQ(w.IsNT, c.nt);
  // The real questions: Esc and their close boxes leave them open.
  prompter.tryClosingQuestions();
  for (Answer a : c.answers) prompter.answerBox(a);
  // Only the lines added by `TestAspiDrivers` are compared, not the ones the window logged when it
  // was built.
  const size_t before = w.LogBody.size();
  {
    // Every change fails: no file can grow past its first byte.
    std::optional<testsupport::FileSizeLimit> full;
    if (c.hiveUnwritable) full.emplace(1);
    w.TestAspiDrivers();
  }
  EXPECT_EQ(logSince(before), c.log);
  EXPECT_EQ(boxTitles(), c.boxes);
  // This check runs only when a box was shown and a close was tried.
  if (!prompter.closeTries().empty()) EXPECT_TRUE(prompter.closedOnlyByAnAnswer());
  EXPECT_EQ(w.DriversOk, c.driversOk);
  EXPECT_EQ(w.RegistryOk, c.registryOk);
  EXPECT_EQ(w.FixPending, c.fixPending);
  EXPECT_EQ(w.Adaptec47Found, c.adaptec47);
}

// One test instance for each row, numbered 0 up to the row count.
INSTANTIATE_TEST_SUITE_P(Cases, AspiDriversTable, ::testing::Range<size_t>(0, cases().size()));

// A user who is not an administrator answers Yes to the clear. The OK then closes the second box,
// which is the administrator note.
TEST_F(AspiDriversTest, RepairsLeaveTheValueEmpty) {
  for (const auto& [path, version] : kNtFiles(k460)) windowsFile(path, version);
  for (const Value& v : ntRegistry("ATAPI")) {
    if (v.dword) setDword(v.key, v.name, *v.dword);
    else setString(v.key, v.name, v.text);
  }
  testsupport::FakeIdentity identity(1000, {"users"});
  prompter.answerBox(Answer::Yes);
  prompter.answerBox(Answer::OK);
  window().TestAspiDrivers();
  // The value is still there after the clear, holding an empty text.
  EXPECT_EQ(readString(kParameters, "ExcludeMiniports"), "");
  const auto boxes = prompter.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            testertest::Lines({"[ExcludeMiniports] entry value is not empty as it should be", "",
                               "Do you want this program to clear the ExcludeMiniports entry in "
                               "the registry to fix this issue ?",
                               "", "They key is:", "HKEY_LOCAL_MACHINE\\" + kParameters, "",
                               "The value that should be empty is:", "ExcludeMiniports"}));
  EXPECT_EQ(boxes[0].icon, platform::Icon::Question);
  EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
  EXPECT_EQ(boxes[1].icon, platform::Icon::Exclamation);
  // The first line of the note has 69 characters, so the 70th is the carriage return that ends it.
  EXPECT_EQ(boxes[1].text.substr(0, 70),
            "NOTE: Detected you are not logged into this computer as Administrator\r");
}

// No ExcludeMiniports value exists under `kApix`, so the single Yes adds it. It is added empty,
// and both flags are set.
TEST_F(AspiDriversTest, AddedValueAndItsQuestionOn9x) {
  windows9x();
  for (const char* f : {"system32/wnaspi32.dll", "system32/winaspi.dll", "system32/iosubsys/apix.vxd"})
    windowsFile(f, k460);
  prompter.answerBox(Answer::Yes);
  auto& w = window();
  w.TestAspiDrivers();
  EXPECT_EQ(readString(kApix, "ExcludeMiniports"), "");
  // Only the add question is shown; no further box follows the Yes.
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text,
            testertest::Lines({"The reg entry required for the ASPI drivers is MISSING",
                               "Do you want this program to add the entry to the registry ?", "",
                               "They key to be added is:", "HKEY_LOCAL_MACHINE\\" + kApix, "",
                               "The value heading to be added is:", "ExcludeMiniports="}));
  EXPECT_TRUE(w.RegistryOk);
  EXPECT_TRUE(w.FixPending);
}

}  // namespace
