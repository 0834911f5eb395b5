/*
 * Loads onnxruntime at run time and wraps its C calls in owning C++ objects. Control runs from
 * apiBase, which opens the library once, through fetchApi to GetApi, which every wrapper uses to
 * reach the function table. A creating call starts with a null local, passes its status to
 * ThrowOnError, checks the object with throwIfNull and then gives it to an Owned base that
 * releases it later. The library handle stays open for the life of the process, so the cached
 * table pointers remain valid.
 */
#include "dnn/ort/OrtCxx.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace Ort {

namespace {

// onnxruntime's library is loaded when the first network needs it, not when
// the program starts: it is large, and most sessions never run a network.
// It is found as the program's own libraries are (its RUNPATH: lib/ of the
// installed tree, third_party/ in the build tree). Null when it cannot be
// loaded.
constexpr const char kLibraryName[] = "libonnxruntime.so.1";

// The loader looks in the run path of the object that calls dlopen. A
// sanitizer that wraps dlopen becomes that caller and has no run path, so
// when the plain lookup fails the program's own search list (its run path
// with $ORIGIN expanded, then the system's) is walked here by full path.
void* openFromProgramSearchPath()
{
    // A null name yields a handle for the main program, whose search list is wanted, not that of
    // the object making the call.
    void* program = dlopen(nullptr, RTLD_NOW);
    if (!program)
        return nullptr;
    // The first query fills in only the total size and the directory count; the list itself needs
    // a buffer of that size.
    Dl_serinfo size{};
    // The size test also guarantees that the buffer below can hold the header copied into it.
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return nullptr;
    // Elements of max_align_t give the buffer suitable alignment for Dl_serinfo. The added one
    // covers the remainder: with 32-byte elements, 100 bytes give 100 / 32 + 1 = 4 elements, or
    // 128 bytes.
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    // The second query expects the size and count from the first one in its buffer, hence the
    // header copy before the call.
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return nullptr;
    for (unsigned i = 0; i < info->dls_cnt; ++i) {
        const char* dir = info->dls_serpath[i].dls_name;
        // Skips empty and relative directories, which would depend on the current working
        // directory.
        if (!dir || dir[0] != '/')
            continue;
        const std::string path = std::string(dir) + "/" + kLibraryName;
        // The first directory whose copy loads wins; a missing or unloadable file just moves the
        // search on.
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    return nullptr;
}

// The static is initialised once, even with several threads calling. A failed load is remembered
// too: later calls return null without trying again.
const OrtApiBase* apiBase()
{
    static const OrtApiBase* const base = []() -> const OrtApiBase* {
        // RTLD_NOW resolves symbols during loading, so an unusable library fails here and not in a
        // later call. RTLD_LOCAL keeps its symbols from serving other libraries' lookups.
        void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = openFromProgramSearchPath();
        if (!library)
            return nullptr;
        using GetApiBase = const OrtApiBase* (*)();
        const auto get = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
        return get ? get() : nullptr;
    }();
    return base;
}

// Null covers two cases, no library and a library without the requested version; GetApi tells them
// apart.
const OrtApi* fetchApi()
{
    const OrtApiBase* base = apiBase();
    return base ? base->GetApi(PX_ORT_API_VERSION) : nullptr;
}

// A call that must hand out an object and did not.
void throwIfNull(const void* object, const char* what)
{
    // Guards against a call that reports success yet leaves its out pointer null, before the
    // pointer is wrapped or used.
    if (!object)
        throw Exception(std::string(what) + " returned no object", ORT_FAIL);
}

// Shape of a tensor description, which the caller keeps.
std::vector<int64_t> dimensionsOf(const OrtTensorTypeAndShapeInfo* info)
{
    const OrtApi& api = GetApi();
    size_t count = 0;
    ThrowOnError(api.GetDimensionsCount(info, &count));
    std::vector<int64_t> dims(count);
    // A scalar has no axes, so it yields an empty vector and the second call is skipped.
    if (count)
        ThrowOnError(api.GetDimensions(info, dims.data(), count));
    return dims;
}

// Takes ownership of raw and frees it on every path after the null check, including when a later
// call throws. The dimensions are copied out before that.
std::vector<int64_t> shapeOfTypeInfo(OrtTypeInfo* raw)
{
    throwIfNull(raw, "type information");
    Owned<OrtTypeInfo, detail::releaseTypeInfo> typeInfo(raw);
    const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr;
    ThrowOnError(GetApi().CastTypeInfoToTensorInfo(typeInfo, &tensorInfo));
    // A cast type information belongs to the type information: not released.
    throwIfNull(tensorInfo, "tensor information");
    return dimensionsOf(tensorInfo);
}

// The result is shared and stays the library's, so it is returned as a plain pointer without an
// owner.
OrtAllocator* defaultAllocator()
{
    OrtAllocator* allocator = nullptr;
    ThrowOnError(GetApi().GetAllocatorWithDefaultOptions(&allocator));
    throwIfNull(allocator, "the default allocator");
    return allocator;
}

// Copies a name handed out by the allocator and frees the library's copy.
std::string takeName(OrtAllocator* allocator, char* name)
{
    throwIfNull(name, "a name");
    // The copy must come first, since the characters are gone after AllocatorFree.
    std::string copy(name);
    ThrowOnError(GetApi().AllocatorFree(allocator, name));
    return copy;
}

} // namespace

// A null result is cached like a good one, so after a failure each further call throws the same
// error.
const OrtApi& GetApi()
{
    static const OrtApi* const api = fetchApi();
    // Asking apiBase again costs nothing, as its result is cached; it merely selects the message.
    if (!api)
        throw Exception(apiBase() ? "onnxruntime does not offer API version 11"
                                  : "onnxruntime cannot be loaded (libonnxruntime.so.1)",
                        ORT_FAIL);
    return *api;
}

// Goes through apiBase and not GetApi, so it can report the version of a library that lacks the
// requested table. It returns an empty string when nothing could be loaded.
std::string GetVersionString()
{
    const OrtApiBase* base = apiBase();
    const char* version = base ? base->GetVersionString() : nullptr;
    return version ? std::string(version) : std::string();
}

// Consumes the status: the caller must not use or release it afterwards.
void ThrowOnError(OrtStatus* status)
{
    if (!status)
        return;
    const OrtApi& api = GetApi();
    // Text and code are copied before the release because both are read from the status object.
    const char* message = api.GetErrorMessage(status);
    std::string text = message ? message : "";
    const OrtErrorCode code = api.GetErrorCode(status);
    api.ReleaseStatus(status);
    throw Exception(std::move(text), code);
}

namespace detail {
// Owned needs a function known at compile time as its template argument, while the table's
// pointers are known only at run time; these functions bridge the two. Owned calls them for
// non-null objects only.
void releaseEnv(OrtEnv* object) { GetApi().ReleaseEnv(object); }
void releaseSession(OrtSession* object) { GetApi().ReleaseSession(object); }
void releaseSessionOptions(OrtSessionOptions* object) { GetApi().ReleaseSessionOptions(object); }
void releaseMemoryInfo(OrtMemoryInfo* object) { GetApi().ReleaseMemoryInfo(object); }
void releaseValue(OrtValue* object) { GetApi().ReleaseValue(object); }
void releaseRunOptions(OrtRunOptions* object) { GetApi().ReleaseRunOptions(object); }
void releaseTypeInfo(OrtTypeInfo* object) { GetApi().ReleaseTypeInfo(object); }
void releaseTensorInfo(OrtTensorTypeAndShapeInfo* object) { GetApi().ReleaseTensorTypeAndShapeInfo(object); }
} // namespace detail

// A null logId becomes an empty string before it reaches the library.
Env::Env(OrtLoggingLevel level, const char* logId)
{
    OrtEnv* env = nullptr;
    ThrowOnError(GetApi().CreateEnv(level, logId ? logId : "", &env));
    throwIfNull(env, "CreateEnv");
    // Ownership is taken before the next call, so if SetLanguageProjection fails and throws, the
    // base destructor still releases the environment.
    Owned::operator=(Owned(env));
    ThrowOnError(GetApi().SetLanguageProjection(env, ORT_PROJECTION_CPLUSPLUS));
}

SessionOptions::SessionOptions()
{
    OrtSessionOptions* options = nullptr;
    ThrowOnError(GetApi().CreateSessionOptions(&options));
    throwIfNull(options, "CreateSessionOptions");
    // The base starts out empty, so the move assignment releases nothing and leaves the temporary
    // empty.
    Owned::operator=(Owned(options));
}

// Returns the object itself so that settings can be chained. Settings have to be made before the
// options are passed to a Session constructor.
SessionOptions& SessionOptions::SetIntraOpNumThreads(int threadCount)
{
    ThrowOnError(GetApi().SetIntraOpNumThreads(get(), threadCount));
    return *this;
}

SessionOptions& SessionOptions::SetGraphOptimizationLevel(GraphOptimizationLevel level)
{
    ThrowOnError(GetApi().SetSessionGraphOptimizationLevel(get(), level));
    return *this;
}

SessionOptions& SessionOptions::SetLogSeverityLevel(int level)
{
    ThrowOnError(GetApi().SetSessionLogSeverityLevel(get(), level));
    return *this;
}

MemoryInfo MemoryInfo::CreateCpu(OrtAllocatorType type, OrtMemType memType)
{
    OrtMemoryInfo* info = nullptr;
    ThrowOnError(GetApi().CreateCpuMemoryInfo(type, memType, &info));
    throwIfNull(info, "CreateCpuMemoryInfo");
    MemoryInfo result;
    // MemoryInfo has no constructor from a raw pointer, so the object is moved in through its
    // base.
    static_cast<Owned&>(result) = Owned(info);
    return result;
}

Value Value::CreateTensor(const MemoryInfo& info, float* data, size_t elementCount, const int64_t* shape,
                          size_t shapeLength)
{
    OrtValue* value = nullptr;
    // The library wants bytes: a 1 by 3 by 224 by 224 tensor has 150528 elements and 602112 bytes.
    // The caller keeps elementCount in step with the shape.
    ThrowOnError(GetApi().CreateTensorWithDataAsOrtValue(info, data, elementCount * sizeof(float), shape,
                                                         shapeLength, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                         &value));
    throwIfNull(value, "CreateTensorWithDataAsOrtValue");
    return Value(value);
}

// Gives the shape of this actual value, where Session's shape methods give what the model
// declares.
std::vector<int64_t> Value::GetTensorShape() const
{
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    ThrowOnError(GetApi().GetTensorTypeAndShape(get(), &raw));
    throwIfNull(raw, "tensor information");
    Owned<OrtTensorTypeAndShapeInfo, detail::releaseTensorInfo> info(raw);
    return dimensionsOf(info);
}

ONNXTensorElementDataType Value::GetTensorElementType() const
{
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    ThrowOnError(GetApi().GetTensorTypeAndShape(get(), &raw));
    throwIfNull(raw, "tensor information");
    Owned<OrtTensorTypeAndShapeInfo, detail::releaseTensorInfo> info(raw);
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    ThrowOnError(GetApi().GetTensorElementType(info, &type));
    return type;
}

// The count is the product of the axes, 6 for a 2 by 3 tensor, and bounds what may be read through
// GetTensorMutableData.
size_t Value::GetTensorElementCount() const
{
    OrtTensorTypeAndShapeInfo* raw = nullptr;
    ThrowOnError(GetApi().GetTensorTypeAndShape(get(), &raw));
    throwIfNull(raw, "tensor information");
    Owned<OrtTensorTypeAndShapeInfo, detail::releaseTensorInfo> info(raw);
    size_t count = 0;
    ThrowOnError(GetApi().GetTensorShapeElementCount(info, &count));
    return count;
}

// The environment and options are only borrowed, converted to raw pointers by Owned; the new
// session is owned here.
Session::Session(const Env& env, const char* modelPath, const SessionOptions& options)
{
    OrtSession* session = nullptr;
    ThrowOnError(GetApi().CreateSession(env, modelPath, options, &session));
    throwIfNull(session, "CreateSession");
    Owned::operator=(Owned(session));
}

Session::Session(const Env& env, const void* modelData, size_t modelDataLength, const SessionOptions& options)
{
    OrtSession* session = nullptr;
    ThrowOnError(GetApi().CreateSessionFromArray(env, modelData, modelDataLength, options, &session));
    throwIfNull(session, "CreateSessionFromArray");
    Owned::operator=(Owned(session));
}

size_t Session::GetOutputCount() const
{
    size_t count = 0;
    ThrowOnError(GetApi().SessionGetOutputCount(get(), &count));
    return count;
}

// The index counts from 0; an index the library rejects surfaces as an Exception. The returned
// string is independent of the session.
std::string Session::GetInputName(size_t index) const
{
    OrtAllocator* allocator = defaultAllocator();
    char* name = nullptr;
    ThrowOnError(GetApi().SessionGetInputName(get(), index, allocator, &name));
    return takeName(allocator, name);
}

std::string Session::GetOutputName(size_t index) const
{
    OrtAllocator* allocator = defaultAllocator();
    char* name = nullptr;
    ThrowOnError(GetApi().SessionGetOutputName(get(), index, allocator, &name));
    return takeName(allocator, name);
}

// A free axis comes back as -1, so the values cannot be multiplied into a buffer size without
// replacing those first.
std::vector<int64_t> Session::GetInputShape(size_t index) const
{
    OrtTypeInfo* info = nullptr;
    ThrowOnError(GetApi().SessionGetInputTypeInfo(get(), index, &info));
    return shapeOfTypeInfo(info);
}

std::vector<int64_t> Session::GetOutputShape(size_t index) const
{
    OrtTypeInfo* info = nullptr;
    ThrowOnError(GetApi().SessionGetOutputTypeInfo(get(), index, &info));
    return shapeOfTypeInfo(info);
}

std::vector<Value> Session::Run(const char* const* inputNames, const Value* inputs, size_t inputCount,
                                const char* const* outputNames, size_t outputCount)
{
    // The library wants an array of raw pointers, so the inputs are lent to it while the Value
    // objects keep ownership.
    std::vector<const OrtValue*> inputValues(inputCount);
    for (size_t i = 0; i < inputCount; ++i)
        inputValues[i] = inputs[i].get();
    // Null slots make the library allocate the outputs. If the run fails, ThrowOnError leaves
    // before any slot is wrapped.
    std::vector<OrtValue*> outputValues(outputCount, nullptr);
    ThrowOnError(GetApi().Run(get(), nullptr, inputNames, inputValues.data(), inputCount, outputNames, outputCount,
                              outputValues.data()));
    std::vector<Value> outputs;
    // Space is reserved up front so that wrapping the raw outputs one by one needs no further
    // allocation that could throw halfway and leave the rest without an owner.
    outputs.reserve(outputCount);
    for (OrtValue* value : outputValues)
        outputs.emplace_back(value);
    return outputs;
}

} // namespace Ort
