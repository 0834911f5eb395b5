/*
 * Loads an ONNX model into an onnxruntime session and records what it declares about its first
 * input and its outputs. The constructor sets up the environment that sessions are created in.
 * Either open() then creates the session, reads names and shapes from it, sizes the input buffer
 * from those shapes and prints them, so that order matters. Opening again replaces the session and
 * its description.
 */
#include "dnn/core/BasicOrtHandler.h"

#include <iostream>

namespace core {

// Multiplies the dimensions, counting a dynamic one (reported as -1) or a zero as 1: {1, 3, -1,
// -1} gives 3, and an empty shape gives 1.
size_t declaredElementCount(const std::vector<int64_t>& dims)
{
    size_t count = 1;
    for (int64_t d : dims)
        count *= d > 0 ? size_t(d) : size_t(1);
    return count;
}

BasicOrtHandler::BasicOrtHandler(std::string logId, unsigned int threadCount)
    : cpu_memory_info(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)),
      log_id(std::move(logId)),
      output_count(1),
      thread_count(threadCount)
{
    input_element_count = 1;
    initialize_handler();
}

BasicOrtHandler::~BasicOrtHandler()
{
    delete session;
    session = nullptr;
}

void BasicOrtHandler::initialize_handler()
{
    environment = Ort::Env(ORT_LOGGING_LEVEL_ERROR, log_id.c_str());
}

Ort::SessionOptions BasicOrtHandler::makeSessionOptions() const
{
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(int(thread_count));
    options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
    options.SetLogSeverityLevel(4); // fatal messages only
    return options;
}

void BasicOrtHandler::create_session(const std::string& modelPath)
{
    Ort::SessionOptions options = makeSessionOptions();
    Ort::Session* created = new Ort::Session(environment, modelPath.c_str(), options);
    // The old session goes only after the new one is built, so a constructor that throws on a bad
    // model leaves the old one in place.
    delete session;
    session = created;
}

void BasicOrtHandler::create_session(const void* modelData, unsigned long modelDataLength)
{
    Ort::SessionOptions options = makeSessionOptions();
    Ort::Session* created = new Ort::Session(environment, modelData, modelDataLength, options);
    delete session;
    session = created;
}

void BasicOrtHandler::read_model_description()
{
    input_name_storage = session->GetInputName(0);
    // Points into input_name_storage, so it stays valid only while that string is unchanged.
    first_input_name = input_name_storage.c_str();
    input_names.assign(1, first_input_name);
    input_node_dims = session->GetInputShape(0);
    input_element_count = declaredElementCount(input_node_dims);

    const size_t outputs = session->GetOutputCount();
    output_count = int(outputs);
    output_name_storage.assign(outputs, std::string());
    output_dims.clear();
    for (size_t i = 0; i < outputs; ++i) {
        output_name_storage[i] = session->GetOutputName(i);
        output_dims.push_back(session->GetOutputShape(i));
    }
    output_names.resize(outputs);
    // Pointers are taken in a second pass, once every string is in place, because assigning to a
    // string can move its characters.
    for (size_t i = 0; i < outputs; ++i)
        output_names[i] = output_name_storage[i].c_str();
}

// Never returns false: a model that onnxruntime rejects surfaces as an exception from the
// session's constructor.
bool BasicOrtHandler::open(const std::string& modelPath)
{
    create_session(modelPath);
    read_model_description();
    input_buffer.resize(input_element_count);
    print_debug_string();
    return true;
}

bool BasicOrtHandler::open(const void* modelData, unsigned long modelDataLength)
{
    create_session(modelData, modelDataLength);
    read_model_description();
    // With dynamic dimensions this is a minimum size, since each counted as 1.
    input_buffer.resize(input_element_count);
    print_debug_string();
    return true;
}

void BasicOrtHandler::print_debug_string()
{
    std::cout << "ORT_DEBUG LogId: " << log_id << "\n";
    std::cout << "=============== Input-Dims ==============\n";
    for (int64_t d : input_node_dims)
        std::cout << "input_node_dims: " << d << "\n";
    std::cout << "=============== Output-Dims ==============\n";
    for (int i = 0; i < output_count && size_t(i) < output_dims.size(); ++i)
        for (size_t j = 0; j < output_dims[size_t(i)].size(); ++j)
            std::cout << "Output: " << i << " Name: " << output_names[size_t(i)] << " Dim: " << j << " :"
                      << output_dims[size_t(i)][j] << std::endl;
    std::cout << "========================================\n";
}

} // namespace core
