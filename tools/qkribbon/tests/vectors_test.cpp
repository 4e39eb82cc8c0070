// Golden vectors: markup compiled by the framework's own compiler, read from shared/ribbon-vectors at run time.
// Each compiled file must pass the strict reader and survive a read/write round trip unchanged, and our compiler
// must produce it byte for byte from its markup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "reader.h"
#include "testutil.h"

using namespace qkrib;
using namespace qkrib::test;

namespace {

struct Vector {
  const char *name;
  const char *rejectedWith;  // null: reproduced exactly; else the compiler refuses the markup with this message
};

// FontControl expands into dozens of generated commands (62000 to 63299) whose numbering and names are not
// decoded; the compiler refuses it rather than writing a guess.
const Vector kVectors[] = {
    {"applicationmenu1", nullptr},
    {"applicationmenu2", nullptr},
    {"applicationmenu3", nullptr},
    {"checkbox_and_togglebutton", nullptr},
    {"combobox", nullptr},
    {"command_resources", nullptr},
    {"contextpopups", nullptr},
    {"dropdownbutton", nullptr},
    {"dropdowncolorpicker", nullptr},
    {"dropdowngallery", nullptr},
    {"fontcontrol", "<FontControl> is not supported"},
    {"inribbongallery", nullptr},
    {"scalingpolicy", nullptr},
    {"simple_contexttabs", nullptr},
    {"simple_tabs", nullptr},
    {"sizedefinition_order", nullptr},
    {"sizeinfo_image_largetosmall__imagehidden_imagehidden_imagehidden", nullptr},
    {"sizeinfo_image_largetosmall__imagevisible_imagevisible_imagevisible", nullptr},
    {"sizeinfo_label_largetosmall__labelhidden_labelhidden_labelhidden", nullptr},
    {"sizeinfo_label_largetosmall__labelvisible_labelhidden_labelhidden", nullptr},
    {"sizeinfo_label_largetosmall__labelvisible_labelvisible_labelhidden", nullptr},
    {"sizeinfo_label_largetosmall__labelvisible_labelvisible_labelvisible", nullptr},
    {"sizeinfo_size_largetosmall__large_large_large", nullptr},
    {"sizeinfo_size_largetosmall__large_large_small", nullptr},
    {"sizeinfo_size_largetosmall__large_small_small", nullptr},
    {"sizeinfo_size_largetosmall__small_small_small", nullptr},
    {"spinner", nullptr},
    {"splitbutton", nullptr},
    {"splitbuttongallery", nullptr},
    {"togglebutton", nullptr},
};

class GoldenVector : public ::testing::TestWithParam<Vector> {
 protected:
  void SetUp() override {
    struct stat st {};
    if (stat(QKRIB_VECTORS_DIR, &st) != 0) GTEST_SKIP() << "no golden vectors at " << QKRIB_VECTORS_DIR;
    base_ = std::string(QKRIB_VECTORS_DIR) + "/" + GetParam().name;
    ASSERT_TRUE(ReadFile(base_ + ".bml", golden_)) << base_ << ".bml";
  }
  std::string base_;
  std::vector<uint8_t> golden_;
};

TEST_P(GoldenVector, StrictReaderAcceptsAndRoundTrips) {
  ReadResult r;
  ASSERT_NO_THROW(r = ReadBml(golden_));
  EXPECT_EQ("identical", FirstDifference(WriteBml(r.doc), golden_));
}

TEST_P(GoldenVector, CompilesByteForByte) {
  if (GetParam().rejectedWith) {
    try {
      CompileFile(base_ + ".xml");
      FAIL() << "compiled, but is expected to be refused";
    } catch (const MarkupError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(GetParam().rejectedWith)) << e.what();
    }
    return;
  }
  std::vector<uint8_t> got;
  ASSERT_NO_THROW(got = CompileFile(base_ + ".xml"));
  EXPECT_EQ("identical", FirstDifference(got, golden_));
}

INSTANTIATE_TEST_SUITE_P(Vectors, GoldenVector, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<Vector> &info) { return std::string(info.param.name); });

}  // namespace
