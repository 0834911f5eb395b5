// onnxruntime through the project's own declaration of its C table: the
// table itself, and every entry the application uses called on the real
// library (an entry at a wrong place would crash or misbehave at once).
#include "dnn/ort/OrtCxx.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dnn_test_util.h"

namespace {

// Three dot-separated runs of digits ("1.14.1").
bool isDottedVersion(const std::string& text)
{
    int parts = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return parts == 2 && digits > 0;
}

Ort::Session openSession(const Ort::Env& env, const std::string& name)
{
    const std::vector<char> bytes = testNetworkBytes(name);
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(2).SetGraphOptimizationLevel(ORT_ENABLE_ALL).SetLogSeverityLevel(4);
    return Ort::Session(env, bytes.data(), bytes.size(), options);
}

} // namespace

TEST(OrtApi, VersionStringAndTheSameTableOnASecondRequest)
{
    const std::string version = Ort::GetVersionString();
    EXPECT_TRUE(isDottedVersion(version)) << version;
    std::ifstream file(std::string(PX_SOURCE_DIR) + "/third_party/onnxruntime/VERSION");
    std::string unpacked;
    if (file >> unpacked) {
        EXPECT_EQ(version, unpacked);
    }

    // The library linked here and the one the layer loads on first use are
    // the same: one table.
    const OrtApi* first = OrtGetApiBase()->GetApi(PX_ORT_API_VERSION);
    const OrtApi* second = OrtGetApiBase()->GetApi(PX_ORT_API_VERSION);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, &Ort::GetApi());
    // Every named entry is filled in.
    EXPECT_NE(first->TensorAt, nullptr);
    EXPECT_NE(first->SetLanguageProjection, nullptr);
    EXPECT_NE(first->ReleaseSessionOptions, nullptr);
}

TEST(OrtApi, SessionDescribesItsInputAndOutputs)
{
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "OrtApiTest");
    Ort::Session session = openSession(env, "two_outputs.onnx");
    EXPECT_EQ(session.GetInputName(0), "input");
    EXPECT_EQ(session.GetInputShape(0), (std::vector<int64_t>{1, 3, -1, -1}));
    ASSERT_EQ(session.GetOutputCount(), 2u);
    EXPECT_EQ(session.GetOutputName(0), "image");
    EXPECT_EQ(session.GetOutputName(1), "means");
    EXPECT_EQ(session.GetOutputShape(0), (std::vector<int64_t>{1, 3, -1, -1}));
    EXPECT_EQ(session.GetOutputShape(1), (std::vector<int64_t>{1, 3, 1, 1}));
}

TEST(OrtApi, RunReadsTheInputInPlaceAndReturnsItsOutputs)
{
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "OrtApiTest");
    Ort::Session session = openSession(env, "two_outputs.onnx");
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // 1 x 3 x 2 x 4: channel k holds k * 10 + index.
    std::vector<float> values(24);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float((i / 8) * 10 + i % 8);
    const int64_t shape[4] = {1, 3, 2, 4};
    Ort::Value input = Ort::Value::CreateTensor(memory, values.data(), values.size(), shape, 4);
    const char* inputNames[] = {"input"};
    const char* outputNames[] = {"image", "means"};
    std::vector<Ort::Value> outputs = session.Run(inputNames, &input, 1, outputNames, 2);
    ASSERT_EQ(outputs.size(), 2u);

    EXPECT_EQ(outputs[0].GetTensorShape(), (std::vector<int64_t>{1, 3, 2, 4}));
    EXPECT_EQ(outputs[0].GetTensorElementType(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    EXPECT_EQ(outputs[0].GetTensorElementCount(), 24u);
    const float* image = outputs[0].GetTensorMutableData<float>();
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(image[i], values[i]);
    // The same element by index, as the bulk read gives it.
    EXPECT_EQ(outputs[0].At<float>({0, 2, 1, 3}), values[2 * 8 + 1 * 4 + 3]);

    // The same run with run options of its own, made and released.
    const OrtApi& api = Ort::GetApi();
    OrtRunOptions* runOptions = nullptr;
    Ort::ThrowOnError(api.CreateRunOptions(&runOptions));
    ASSERT_NE(runOptions, nullptr);
    const OrtValue* inputValue = input.get();
    OrtValue* again = nullptr;
    Ort::ThrowOnError(api.Run(session.get(), runOptions, inputNames, &inputValue, 1, outputNames, 1, &again));
    api.ReleaseRunOptions(runOptions);
    Ort::Value imageAgain(again);
    EXPECT_EQ(imageAgain.GetTensorShape(), (std::vector<int64_t>{1, 3, 2, 4}));

    EXPECT_EQ(outputs[1].GetTensorShape(), (std::vector<int64_t>{1, 3, 1, 1}));
    const float* means = outputs[1].GetTensorMutableData<float>();
    EXPECT_FLOAT_EQ(means[0], 3.5f);
    EXPECT_FLOAT_EQ(means[1], 13.5f);
    EXPECT_FLOAT_EQ(means[2], 23.5f);
}

TEST(OrtApi, FailuresCarryTheLibrarysMessageAndCode)
{
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "OrtApiTest");
    Ort::SessionOptions options;
    // Bytes that are no model.
    const std::vector<char> junk = testNetworkBytes("not_a_model.onnx");
    ASSERT_FALSE(junk.empty());
    try {
        Ort::Session session(env, junk.data(), junk.size(), options);
        FAIL() << "a session was made of bytes that are no model";
    } catch (const Ort::Exception& e) {
        EXPECT_NE(e.GetOrtErrorCode(), ORT_OK);
        EXPECT_STRNE(e.what(), "");
    }
    // A file that is not there.
    try {
        Ort::Session session(env, testNetworkPath("no-such-model.onnx").c_str(), options);
        FAIL() << "a session was made of a missing file";
    } catch (const Ort::Exception& e) {
        EXPECT_EQ(e.GetOrtErrorCode(), ORT_NO_SUCHFILE) << e.what();
    }
    // An index the library checks: past the tensor's end.
    Ort::Session session = openSession(env, "identity.onnx");
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<float> values(3, 1.0f);
    const int64_t shape[4] = {1, 3, 1, 1};
    Ort::Value input = Ort::Value::CreateTensor(memory, values.data(), values.size(), shape, 4);
    EXPECT_THROW(input.At<float>({0, 3, 0, 0}), Ort::Exception);
    // A shape that does not match the data's length.
    const int64_t tooLarge[4] = {1, 3, 4, 4};
    EXPECT_THROW(Ort::Value::CreateTensor(memory, values.data(), values.size(), tooLarge, 4), Ort::Exception);
    // An input name the model does not have.
    const char* wrongName[] = {"no-such-input"};
    const char* outputName[] = {"output"};
    EXPECT_THROW(session.Run(wrongName, &input, 1, outputName, 1), Ort::Exception);
}
