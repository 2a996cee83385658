// Putting a complete download in its place never loses it: not on a file system whose rename cannot refuse
// a taken name, nor when a file of that name appeared meanwhile.

#include "shell/gtk/policy/download_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>


namespace orvelle::shell::gtk {
namespace {

namespace fs = std::filesystem;

// A folder in memory on a file system that cannot refuse in a rename, and maybe cannot link either.
struct FakeFolder {
  // Maps each full path to its content; the fake's calls read and change it, and each test
  // compares it whole at the end.
  std::map<fs::path, std::string> files;
  // When false, link fails with EPERM, which stands for a file system that has no hard links.
  bool canLink = true;
  // Records each call, with the file name of its target; the tests shown here never check it.
  std::vector<std::string> calls;

  // The lambdas capture this, so the FakeFolder must outlive every use of the PlacingCalls it
  // returns.
  PlacingCalls calls_for() {
    return {
        .rename_no_replace = [this](const fs::path&, const fs::path&) {
          calls.emplace_back("rename_no_replace");
          // Always EINVAL, so place_download can never count on the rename to refuse a taken name
          // and must use the other calls.
          return EINVAL;
        },
        .link = [this](const fs::path& from, const fs::path& to) {
          calls.emplace_back("link " + to.filename().string());
          if (!canLink) return EPERM;
          // A taken name is refused with EEXIST. This is the only refusal of a taken name this
          // fake folder gives, so place_download must learn that the target exists from here or
          // from exists.
          if (files.contains(to)) return EEXIST;
          // at throws when the source is missing, so linking a file that is gone cannot succeed
          // quietly.
          files[to] = files.at(from);
          return 0;
        },
        .unlink = [this](const fs::path& file) {
          calls.emplace_back("unlink " + file.filename().string());
          // erase returns how many entries went, so deleting a missing file gives ENOENT.
          return files.erase(file) == 1 ? 0 : ENOENT;
        },
        .rename = [this](const fs::path& from, const fs::path& to) {
          calls.emplace_back("rename " + to.filename().string());
          // Unlike link, rename overwrites a taken target without asking.
          files[to] = files.at(from);
          files.erase(from);
          return 0;
        },
        .exists = [this](const fs::path& file) { return files.contains(file); },
    };
  }
};

const fs::path kPart = "/d/report.pdf.abc123.part";
const fs::path kTarget = "/d/report.pdf";

TEST(PlaceDownload, WhereRenameCannotRefuseALinkDoesAndATakenNameKeepsBothFiles) {
  // Both passes expect the same outcome, whether or not the fake can link.
  for (const bool canLink : {true, false}) {
    SCOPED_TRACE(canLink ? "links" : "no links");
    FakeFolder folder{.files = {{kPart, "download"}, {kTarget, "mine"}, {"/d/report (1).pdf", "mine too"}},
                      .canLink = canLink, .calls = {}};
    const auto placed = place_download(kPart, kTarget, false, folder.calls_for());
    ASSERT_TRUE(placed) << placed.error();
    // With report.pdf and report (1).pdf taken, the first free numbered name, report (2).pdf, is
    // expected; both files that were there keep their content.
    EXPECT_EQ(*placed, fs::path{"/d/report (2).pdf"});
    EXPECT_EQ(folder.files, (std::map<fs::path, std::string>{
                                {kTarget, "mine"}, {"/d/report (1).pdf", "mine too"}, {"/d/report (2).pdf", "download"}}));
  }
}

TEST(PlaceDownload, ReplacesOnlyWhenTheUserAgreed) {
  FakeFolder folder{.files = {{kPart, "download"}, {kTarget, "mine"}}, .canLink = true, .calls = {}};
  // The third argument true means the user agreed to replace, so the user's report.pdf is
  // overwritten and the .part file is gone.
  const auto placed = place_download(kPart, kTarget, true, folder.calls_for());
  ASSERT_TRUE(placed);
  EXPECT_EQ(folder.files, (std::map<fs::path, std::string>{{kTarget, "download"}}));
}

TEST(PlaceDownload, AFailureLeavesTheDownloadWhereItIsWithTheSystemsReason) {
  FakeFolder folder{.files = {{kPart, "download"}}, .canLink = true, .calls = {}};
  PlacingCalls calls = folder.calls_for();
  // This replaces the fake's EINVAL with EACCES, a failure that no fallback should try to get
  // round.
  calls.rename_no_replace = [](const fs::path&, const fs::path&) { return EACCES; };
  const auto placed = place_download(kPart, kTarget, false, calls);
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), std::strerror(EACCES));
  EXPECT_EQ(folder.files, (std::map<fs::path, std::string>{{kPart, "download"}}));
}

}  // namespace
}  // namespace orvelle::shell::gtk
