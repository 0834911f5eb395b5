// The session handler: opening from bytes and from a path, the description
// it records and the listing it prints.
#include "dnn/core/BasicOrtHandler.h"

#include <gtest/gtest.h>

#include "dnn_test_util.h"

namespace {

// The handler with the base's own opening and a plain transform.
class ListingHandler : public core::BasicOrtHandler
{
public:
    ListingHandler() : core::BasicOrtHandler("ListingTest", 4) {}
    // No test here runs a picture through the handler, so this empty value never reaches a
    // session; the override only makes the class concrete enough to open models.
    Ort::Value transform(const cv::Mat&) override { return Ort::Value(); }
};

// Returns exactly what open printed to stdout. An exception from open goes on to the caller, but
// only after the capture has been ended.
std::string openAndCapture(ListingHandler& handler, const std::string& name)
{
    const std::vector<char> bytes = testNetworkBytes(name);
    testing::internal::CaptureStdout();
    bool opened = false;
    try {
        opened = handler.open(bytes.data(), bytes.size());
    } catch (...) {
        // GoogleTest allows one stdout capture at a time, so a capture left running here would
        // abort the next test that starts one.
        testing::internal::GetCapturedStdout();
        throw;
    }
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // string, hence EXPECT.
    EXPECT_TRUE(opened);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(OrtHandler, ListingOfADynamicModel)
{
    ListingHandler handler;
    const std::string listing = openAndCapture(handler, "identity.onnx");
    // The whole text is compared, so a changed space, a reordered line or an extra print fails the
    // test. Free axes are listed as -1, just as the model declares them.
    EXPECT_EQ(listing,
              "ORT_DEBUG LogId: ListingTest\n"
              "=============== Input-Dims ==============\n"
              "input_node_dims: 1\n"
              "input_node_dims: 3\n"
              "input_node_dims: -1\n"
              "input_node_dims: -1\n"
              "=============== Output-Dims ==============\n"
              "Output: 0 Name: output Dim: 0 :1\n"
              "Output: 0 Name: output Dim: 1 :3\n"
              "Output: 0 Name: output Dim: 2 :-1\n"
              "Output: 0 Name: output Dim: 3 :-1\n"
              "========================================\n");
    EXPECT_EQ(handler.inputNodeDims(), (std::vector<int64_t>{1, 3, -1, -1}));
    // The free axes count 1.
    EXPECT_EQ(handler.inputElementCount(), 3u);
    // The buffer already has its declared size after opening, before there is a picture: 1 * 3 * 1
    // * 1 = 3 floats.
    EXPECT_EQ(handler.inputBuffer().size(), 3u);
    ASSERT_EQ(handler.inputNames().size(), 1u);
    EXPECT_STREQ(handler.inputNames()[0], "input");
    EXPECT_EQ(handler.outputCount(), 1);
    EXPECT_EQ(handler.logId(), "ListingTest");
    EXPECT_EQ(handler.threadCount(), 4u);
}

TEST(OrtHandler, TwoOutputsGiveTwoNamesAndShapes)
{
    ListingHandler handler;
    const std::string listing = openAndCapture(handler, "two_outputs.onnx");
    // Fatal on a mismatch, because the lines below index the second output.
    ASSERT_EQ(handler.outputCount(), 2);
    EXPECT_STREQ(handler.outputNames()[0], "image");
    EXPECT_STREQ(handler.outputNames()[1], "means");
    EXPECT_EQ(handler.outputDims()[1], (std::vector<int64_t>{1, 3, 1, 1}));
    // The searched text starts at the last line of output 0, so a match proves that output 1
    // follows with no separator and that the closing rule comes after both.
    EXPECT_NE(listing.find("Output: 0 Name: image Dim: 3 :-1\n"
                           "Output: 1 Name: means Dim: 0 :1\n"
                           "Output: 1 Name: means Dim: 1 :3\n"
                           "Output: 1 Name: means Dim: 2 :1\n"
                           "Output: 1 Name: means Dim: 3 :1\n"
                           "========================================\n"),
              std::string::npos)
        << listing;
}

TEST(OrtHandler, OpensFromAPath)
{
    ListingHandler handler;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handler.open(testNetworkPath("swap.onnx")));
    const std::string listing = testing::internal::GetCapturedStdout();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(listing.rfind("ORT_DEBUG LogId: ListingTest\n", 0), 0u);
    EXPECT_EQ(handler.inputNodeDims().size(), 4u);
}

TEST(OrtHandler, BytesThatAreNoModelThrowAndPrintNothing)
{
    ListingHandler handler;
    const std::vector<char> junk = testNetworkBytes("not_a_model.onnx");
    testing::internal::CaptureStdout();
    // EXPECT_THROW swallows the exception, so the capture is still ended on the next line. The
    // same handler is then used again for the missing file.
    EXPECT_THROW(handler.open(junk.data(), junk.size()), Ort::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A missing file likewise.
    testing::internal::CaptureStdout();
    EXPECT_THROW(handler.open(testNetworkPath("no-such-model.onnx")), Ort::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(OrtHandler, DeclaredElementCountTreatsFreeAxesAsOne)
{
    EXPECT_EQ(core::declaredElementCount({1, 3, -1, -1}), 3u);
    // Only the -1 is replaced: 1 * 3 * 1 * 224 = 672.
    EXPECT_EQ(core::declaredElementCount({1, 3, -1, 224}), 672u);
    EXPECT_EQ(core::declaredElementCount({1, 3, 4, 5}), 60u);
    // With no axes the product stays at its starting value of 1.
    EXPECT_EQ(core::declaredElementCount({}), 1u);
}
