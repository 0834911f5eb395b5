#pragma once

// A thin C++ layer over onnxruntime's C table (dnn/ort/OrtCApi.h): each
// object owns one library object and releases it when it goes, and every
// failing call throws Ort::Exception with the library's message and code.

#include "dnn/ort/OrtCApi.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Ort {

// The function table of API version 11, fetched from the library on first
// use and kept for the life of the process. Throws Exception when the
// library does not offer that version.
const OrtApi& GetApi();
// The library's own version string ("1.22.0").
std::string GetVersionString();

class Exception : public std::exception
{
public:
    Exception(std::string message, OrtErrorCode code) : m_message(std::move(message)), m_code(code) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    OrtErrorCode GetOrtErrorCode() const noexcept { return m_code; }

private:
    std::string m_message;
    OrtErrorCode m_code;
};

// Throws the status as an Exception (releasing it); nothing for success.
void ThrowOnError(OrtStatus* status);

// Owner of one library object; moves, never copies.
template <class T, void (*Release)(T*)>
class Owned
{
public:
    Owned() = default;
    explicit Owned(T* object) : m_object(object) {}
    Owned(Owned&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const { return m_object; }
    operator T*() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T* release()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }
    void reset()
    {
        if (m_object)
            Release(m_object);
        m_object = nullptr;
    }

private:
    T* m_object = nullptr;
};

namespace detail {
void releaseEnv(OrtEnv* object);
void releaseSession(OrtSession* object);
void releaseSessionOptions(OrtSessionOptions* object);
void releaseMemoryInfo(OrtMemoryInfo* object);
void releaseValue(OrtValue* object);
void releaseRunOptions(OrtRunOptions* object);
void releaseTypeInfo(OrtTypeInfo* object);
void releaseTensorInfo(OrtTensorTypeAndShapeInfo* object);
} // namespace detail

// The library's environment (logging), marked as used from C++.
class Env : public Owned<OrtEnv, detail::releaseEnv>
{
public:
    Env() = default;
    Env(OrtLoggingLevel level, const char* logId);
};

class SessionOptions : public Owned<OrtSessionOptions, detail::releaseSessionOptions>
{
public:
    SessionOptions();
    SessionOptions& SetIntraOpNumThreads(int threadCount);
    SessionOptions& SetGraphOptimizationLevel(GraphOptimizationLevel level);
    SessionOptions& SetLogSeverityLevel(int level);
};

class MemoryInfo : public Owned<OrtMemoryInfo, detail::releaseMemoryInfo>
{
public:
    MemoryInfo() = default;
    static MemoryInfo CreateCpu(OrtAllocatorType type, OrtMemType memType);
};

// A tensor (or another value) handed to or returned by a run.
class Value : public Owned<OrtValue, detail::releaseValue>
{
public:
    Value() = default;
    explicit Value(OrtValue* value) : Owned(value) {}

    // A float tensor over caller memory: the value reads `data` in place, so
    // the memory must outlive it.
    static Value CreateTensor(const MemoryInfo& info, float* data, size_t elementCount, const int64_t* shape,
                              size_t shapeLength);

    std::vector<int64_t> GetTensorShape() const;
    ONNXTensorElementDataType GetTensorElementType() const;
    size_t GetTensorElementCount() const;
    // The tensor's values in place.
    template <class T>
    T* GetTensorMutableData()
    {
        void* data = nullptr;
        ThrowOnError(GetApi().GetTensorMutableData(get(), &data));
        return static_cast<T*>(data);
    }
    // One element by its indices (checked by the library).
    template <class T>
    T& At(const std::vector<int64_t>& location)
    {
        void* element = nullptr;
        ThrowOnError(GetApi().TensorAt(get(), location.data(), location.size(), &element));
        return *static_cast<T*>(element);
    }
};

// Declared type and shape of one input or output of a session.
struct TensorDescription
{
    std::vector<int64_t> shape; // a free axis reads -1
};

class Session : public Owned<OrtSession, detail::releaseSession>
{
public:
    Session() = default;
    Session(const Env& env, const char* modelPath, const SessionOptions& options);
    Session(const Env& env, const void* modelData, size_t modelDataLength, const SessionOptions& options);

    size_t GetOutputCount() const;
    // Names copied out of the library's allocator, whose copies are freed.
    std::string GetInputName(size_t index) const;
    std::string GetOutputName(size_t index) const;
    // Declared shapes of tensor inputs and outputs.
    std::vector<int64_t> GetInputShape(size_t index) const;
    std::vector<int64_t> GetOutputShape(size_t index) const;

    // One run with default options; the outputs in the order of their names.
    std::vector<Value> Run(const char* const* inputNames, const Value* inputs, size_t inputCount,
                           const char* const* outputNames, size_t outputCount);
};

} // namespace Ort
