#pragma once

#include "dnn/ort/OrtCxx.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace core {

// The base of the image models that run on onnxruntime: it owns the
// environment and one session, opens the model from a path or from bytes,
// and records the names and declared shapes of input 0 and of every output.
// A derived class turns a prepared image into the input tensor (`transform`)
// and adds the run.
class BasicOrtHandler
{
public:
    virtual ~BasicOrtHandler();
    BasicOrtHandler(const BasicOrtHandler&) = delete;
    BasicOrtHandler& operator=(const BasicOrtHandler&) = delete;

    // Open the model, read its input and outputs and print the listing.
    // Throw Ort::Exception when onnxruntime refuses the model.
    virtual bool open(const std::string& modelPath);
    virtual bool open(const void* modelData, unsigned long modelDataLength);
    // The input tensor of a prepared image.
    virtual Ort::Value transform(const cv::Mat& image) = 0;

    // The listing of the declared input and output shapes, on standard output.
    void print_debug_string();

    const std::string& logId() const { return log_id; }
    unsigned int threadCount() const { return thread_count; }
    const std::vector<int64_t>& inputNodeDims() const { return input_node_dims; }
    size_t inputElementCount() const { return input_element_count; }
    const std::vector<float>& inputBuffer() const { return input_buffer; }
    const std::vector<const char*>& inputNames() const { return input_names; }
    const std::vector<const char*>& outputNames() const { return output_names; }
    const std::vector<std::vector<int64_t>>& outputDims() const { return output_dims; }
    int outputCount() const { return output_count; }

protected:
    BasicOrtHandler(std::string logId, unsigned int threadCount);

    void initialize_handler();
    void create_session(const std::string& modelPath);
    void create_session(const void* modelData, unsigned long modelDataLength);
    // Input 0's name and declared shape, every output's name and shape. The
    // element count is the product of the declared dimensions, a free axis
    // counting 1.
    void read_model_description();

    Ort::Env environment;
    Ort::Session* session = nullptr;
    const char* first_input_name = nullptr; // points into input_name_storage
    std::vector<const char*> input_names;
    std::vector<int64_t> input_node_dims;
    size_t input_element_count = 1;
    std::vector<float> input_buffer;
    Ort::MemoryInfo cpu_memory_info;
    std::vector<const char*> output_names; // point into output_name_storage
    std::vector<std::vector<int64_t>> output_dims;
    std::string log_id;
    int output_count = 1;
    unsigned int thread_count = 1;

private:
    Ort::SessionOptions makeSessionOptions() const;
    std::string input_name_storage;
    std::vector<std::string> output_name_storage;
};

// The element count of a declared shape: the product of its dimensions, a
// free axis (-1) counting 1.
size_t declaredElementCount(const std::vector<int64_t>& dims);

} // namespace core
