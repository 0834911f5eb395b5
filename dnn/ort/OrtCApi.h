/*
 * Describes onnxruntime's binary interface by hand, so the layout matters here and the compiler
 * cannot compare it with the library. The opaque structs give each kind of handle its own pointer
 * type, the enums carry the numbers the library expects, and OrtApi maps its table of function
 * pointers. A caller goes from OrtGetApiBase to GetApi with the version constant, then calls
 * through the returned table. The assertions at the end turn a slip in the padding into a compile
 * error; they cannot detect a wrong parameter list, so signatures need the same care as positions.
 */
#pragma once

// The part of onnxruntime's C interface that the application calls, declared
// by the application itself: the library ships without headers here, only
// libonnxruntime.so.1.
//
// The library hands out one table of function pointers per API version
// (OrtGetApiBase()->GetApi(version)). The table only ever grows at its end,
// so an entry keeps its place in every later release. The table below is
// that of API version 11: the entries the application calls stand at their
// places (0-based, written beside each), the others are unnamed padding. The
// static assertions at the end hold every named entry to its place.

#include <cstddef>
#include <cstdint>

extern "C" {

// Opaque objects of the library.
struct OrtStatus;
// These types stay incomplete, so they can be held only by pointer and one kind of handle cannot
// be passed for another. Objects the caller owns go back through the matching Release entry of the
// table; OrtAllocator has no such entry below.
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtMemoryInfo;
struct OrtValue;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtAllocator;

// Numbers rise with severity. SetSessionLogSeverityLevel takes a plain int on this same scale, so
// 3 there means errors and worse.
enum OrtLoggingLevel {
    ORT_LOGGING_LEVEL_VERBOSE = 0,
    ORT_LOGGING_LEVEL_INFO = 1,
    ORT_LOGGING_LEVEL_WARNING = 2,
    ORT_LOGGING_LEVEL_ERROR = 3,
    ORT_LOGGING_LEVEL_FATAL = 4,
};

// Success is told by a null status, not by ORT_OK. The code is read from a non-null status and
// travels on in Ort::Exception; the C++ layer uses ORT_FAIL for failures it detects itself.
enum OrtErrorCode {
    ORT_OK = 0,
    ORT_FAIL = 1,
    ORT_INVALID_ARGUMENT = 2,
    ORT_NO_SUCHFILE = 3,
    ORT_NO_MODEL = 4,
    ORT_ENGINE_ERROR = 5,
    ORT_RUNTIME_EXCEPTION = 6,
    ORT_INVALID_PROTOBUF = 7,
    ORT_MODEL_LOADED = 8,
    ORT_NOT_IMPLEMENTED = 9,
    ORT_INVALID_GRAPH = 10,
    ORT_EP_FAIL = 11,
};

// The values are not consecutive: ORT_ENABLE_ALL is 99, so a level must not be computed by adding
// one to the previous.
enum GraphOptimizationLevel {
    ORT_DISABLE_ALL = 0,
    ORT_ENABLE_BASIC = 1,
    ORT_ENABLE_EXTENDED = 2,
    ORT_ENABLE_ALL = 99,
};

// Passed to CreateCpuMemoryInfo together with OrtMemType to describe where a tensor's memory lies.
enum OrtAllocatorType {
    OrtInvalidAllocator = -1,
    OrtDeviceAllocator = 0,
    OrtArenaAllocator = 1,
};

// The CPU values are negative, so the default is 0 and not the lowest value.
enum OrtMemType {
    OrtMemTypeCPUInput = -2,
    OrtMemTypeCPUOutput = -1,
    OrtMemTypeDefault = 0,
};

// Only the element types this application names are listed. The library has further numbers for
// other types, so code that reads a type back should compare it with FLOAT and not assume one of
// these two.
enum ONNXTensorElementDataType {
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
};

// Tells the library which language binding is calling; Env passes the C++ value once it has
// created its environment.
enum OrtLanguageProjection {
    ORT_PROJECTION_C = 0,
    ORT_PROJECTION_CPLUSPLUS = 1,
};

// Every call that can fail returns a status: null for success, otherwise an
// object with a code and a message that the caller releases.
typedef OrtStatus* OrtStatusPtr;
// A function pointer type, so a padding element has the size and alignment of a real entry.
// Padding is never called; its true signature is not declared.
typedef void (*OrtApiUnusedEntry)(void);

// Member order is the interface: adding, removing or moving one shifts all that follow. To name an
// entry inside a padding run, split the run. For entry 5, unused4_6[3] becomes one padding
// element, the new member and one more padding element, and an assertion for index 5 joins the
// list below. The struct stops at entry 145 although the library's table may go on, so its sizeof
// says nothing about the length of the real table.
struct OrtApi {
    OrtApiUnusedEntry unused0_0[1];                                                      // 0
    OrtErrorCode (*GetErrorCode)(const OrtStatus* status);                               // 1
    // The text belongs to the status and dies with it, so it has to be copied before
    // ReleaseStatus.
    const char* (*GetErrorMessage)(const OrtStatus* status);                             // 2
    OrtStatusPtr (*CreateEnv)(OrtLoggingLevel level, const char* logId, OrtEnv** out);   // 3
    OrtApiUnusedEntry unused4_6[3];                                                      // 4-6
    OrtStatusPtr (*CreateSession)(const OrtEnv* env, const char* modelPath,              // 7
                                  const OrtSessionOptions* options, OrtSession** out);
    // Takes the model as bytes in memory, with the length in bytes, where CreateSession takes a
    // path.
    OrtStatusPtr (*CreateSessionFromArray)(const OrtEnv* env, const void* modelData,     // 8
                                           size_t modelDataLength, const OrtSessionOptions* options,
                                           OrtSession** out);
    // Names and values are parallel arrays: inputNames[i] goes with inputs[i], outputNames[i] with
    // outputs[i]. A null slot in outputs asks the library to allocate that value, which the caller
    // then owns. Null runOptions means defaults.
    OrtStatusPtr (*Run)(OrtSession* session, const OrtRunOptions* runOptions,            // 9
                        const char* const* inputNames, const OrtValue* const* inputs, size_t inputCount,
                        const char* const* outputNames, size_t outputCount, OrtValue** outputs);
    OrtStatusPtr (*CreateSessionOptions)(OrtSessionOptions** out);                      // 10
    OrtApiUnusedEntry unused11_21[11];                                                   // 11-21
    OrtStatusPtr (*SetSessionLogSeverityLevel)(OrtSessionOptions* options, int level);  // 22
    OrtStatusPtr (*SetSessionGraphOptimizationLevel)(OrtSessionOptions* options,        // 23
                                                     GraphOptimizationLevel level);
    // A count of 0 leaves the choice of thread count to the library.
    OrtStatusPtr (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threadCount);  // 24
    OrtApiUnusedEntry unused25_30[6];                                                    // 25-30
    OrtStatusPtr (*SessionGetOutputCount)(const OrtSession* session, size_t* out);      // 31
    OrtApiUnusedEntry unused32_32[1];                                                    // 32
    // Hands out a new OrtTypeInfo that the caller releases with ReleaseTypeInfo; the same holds
    // for the output variant.
    OrtStatusPtr (*SessionGetInputTypeInfo)(const OrtSession* session, size_t index,    // 33
                                            OrtTypeInfo** out);
    OrtStatusPtr (*SessionGetOutputTypeInfo)(const OrtSession* session, size_t index,   // 34
                                             OrtTypeInfo** out);
    OrtApiUnusedEntry unused35_35[1];                                                    // 35
    // The name is allocated through the given allocator and must be returned to that same
    // allocator with AllocatorFree.
    OrtStatusPtr (*SessionGetInputName)(const OrtSession* session, size_t index,        // 36
                                        OrtAllocator* allocator, char** out);
    OrtStatusPtr (*SessionGetOutputName)(const OrtSession* session, size_t index,       // 37
                                         OrtAllocator* allocator, char** out);
    OrtApiUnusedEntry unused38_38[1];                                                    // 38
    OrtStatusPtr (*CreateRunOptions)(OrtRunOptions** out);                               // 39
    OrtApiUnusedEntry unused40_48[9];                                                    // 40-48
    // The length is in bytes while the shape counts elements: a float tensor of shape 2 by 3 needs
    // 6 * 4 = 24. The value refers to the caller's memory and does not own it.
    OrtStatusPtr (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, // 49
                                                   size_t dataByteLength, const int64_t* shape,
                                                   size_t shapeLength, ONNXTensorElementDataType type,
                                                   OrtValue** out);
    OrtApiUnusedEntry unused50_50[1];                                                    // 50
    OrtStatusPtr (*GetTensorMutableData)(OrtValue* value, void** out);                  // 51
    OrtApiUnusedEntry unused52_54[3];                                                    // 52-54
    // The result is a view into typeInfo, valid as long as that lives and not released separately.
    // It is null when the type is not a tensor.
    OrtStatusPtr (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* typeInfo,              // 55
                                             const OrtTensorTypeAndShapeInfo** out);
    OrtApiUnusedEntry unused56_59[4];                                                    // 56-59
    OrtStatusPtr (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info,         // 60
                                         ONNXTensorElementDataType* out);
    // Asked before GetDimensions, whose caller supplies an array of this many values.
    OrtStatusPtr (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out); // 61
    OrtStatusPtr (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* values, // 62
                                  size_t valueCount);
    OrtApiUnusedEntry unused63_63[1];                                                    // 63
    OrtStatusPtr (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info,   // 64
                                               size_t* out);
    // Unlike the cast above, this creates an object of its own, to be freed with
    // ReleaseTensorTypeAndShapeInfo.
    OrtStatusPtr (*GetTensorTypeAndShape)(const OrtValue* value,                        // 65
                                          OrtTensorTypeAndShapeInfo** out);
    OrtApiUnusedEntry unused66_68[3];                                                    // 66-68
    OrtStatusPtr (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memType,      // 69
                                        OrtMemoryInfo** out);
    OrtApiUnusedEntry unused70_75[6];                                                    // 70-75
    OrtStatusPtr (*AllocatorFree)(OrtAllocator* allocator, void* pointer);              // 76
    OrtApiUnusedEntry unused77_77[1];                                                    // 77
    // The allocator is the library's shared one and is not released by the caller.
    OrtStatusPtr (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                 // 78
    OrtApiUnusedEntry unused79_91[13];                                                   // 79-91
    // The Release entries return nothing, so they have no failure to report and suit destructors.
    void (*ReleaseEnv)(OrtEnv* object);                                                  // 92
    void (*ReleaseStatus)(OrtStatus* object);                                            // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* object);                                    // 94
    void (*ReleaseSession)(OrtSession* object);                                          // 95
    void (*ReleaseValue)(OrtValue* object);                                              // 96
    void (*ReleaseRunOptions)(OrtRunOptions* object);                                    // 97
    void (*ReleaseTypeInfo)(OrtTypeInfo* object);                                        // 98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* object);            // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions* object);                            // 100
    OrtApiUnusedEntry unused101_142[42];                                                 // 101-142
    // Writes the address of one element, found by one index per axis, into out.
    OrtStatusPtr (*TensorAt)(OrtValue* value, const int64_t* location, size_t locationCount, // 143
                             void** out);
    OrtApiUnusedEntry unused144_144[1];                                                  // 144
    OrtStatusPtr (*SetLanguageProjection)(const OrtEnv* env, OrtLanguageProjection projection); // 145
};

// The entry point to the versioned tables. GetApi returns null for a version the library does not
// offer, while GetVersionString needs no table and works even then.
struct OrtApiBase {
    const OrtApi* (*GetApi)(uint32_t version);
    const char* (*GetVersionString)(void);
};

// The library's one exported function. The application looks it up when it
// loads the library on first use (OrtCxx.cpp) and does not link the
// library; a program that calls it directly must link px::onnxruntime.
const OrtApiBase* OrtGetApiBase(void);

} // extern "C"

// The version of the table the application asks for.
constexpr uint32_t PX_ORT_API_VERSION = 11;

// Relies on all members being pointer sized: with 8-byte pointers Run, entry 9, must sit at offset
// 72. A failure names the entry and the index it missed.
#define PX_ORT_ENTRY_AT(entry, index) \
    static_assert(offsetof(OrtApi, entry) == (index) * sizeof(void*), #entry " is not entry " #index)
// Each named member of OrtApi has its line here. Had unused4_6 two elements instead of three,
// CreateSession would land at 6 and its assertion, with those of all later entries, would fail.
PX_ORT_ENTRY_AT(GetErrorCode, 1);
PX_ORT_ENTRY_AT(GetErrorMessage, 2);
PX_ORT_ENTRY_AT(CreateEnv, 3);
PX_ORT_ENTRY_AT(CreateSession, 7);
PX_ORT_ENTRY_AT(CreateSessionFromArray, 8);
PX_ORT_ENTRY_AT(Run, 9);
PX_ORT_ENTRY_AT(CreateSessionOptions, 10);
PX_ORT_ENTRY_AT(SetSessionLogSeverityLevel, 22);
PX_ORT_ENTRY_AT(SetSessionGraphOptimizationLevel, 23);
PX_ORT_ENTRY_AT(SetIntraOpNumThreads, 24);
PX_ORT_ENTRY_AT(SessionGetOutputCount, 31);
PX_ORT_ENTRY_AT(SessionGetInputTypeInfo, 33);
PX_ORT_ENTRY_AT(SessionGetOutputTypeInfo, 34);
PX_ORT_ENTRY_AT(SessionGetInputName, 36);
PX_ORT_ENTRY_AT(SessionGetOutputName, 37);
PX_ORT_ENTRY_AT(CreateRunOptions, 39);
PX_ORT_ENTRY_AT(CreateTensorWithDataAsOrtValue, 49);
PX_ORT_ENTRY_AT(GetTensorMutableData, 51);
PX_ORT_ENTRY_AT(CastTypeInfoToTensorInfo, 55);
PX_ORT_ENTRY_AT(GetTensorElementType, 60);
PX_ORT_ENTRY_AT(GetDimensionsCount, 61);
PX_ORT_ENTRY_AT(GetDimensions, 62);
PX_ORT_ENTRY_AT(GetTensorShapeElementCount, 64);
PX_ORT_ENTRY_AT(GetTensorTypeAndShape, 65);
PX_ORT_ENTRY_AT(CreateCpuMemoryInfo, 69);
PX_ORT_ENTRY_AT(AllocatorFree, 76);
PX_ORT_ENTRY_AT(GetAllocatorWithDefaultOptions, 78);
PX_ORT_ENTRY_AT(ReleaseEnv, 92);
PX_ORT_ENTRY_AT(ReleaseStatus, 93);
PX_ORT_ENTRY_AT(ReleaseMemoryInfo, 94);
PX_ORT_ENTRY_AT(ReleaseSession, 95);
PX_ORT_ENTRY_AT(ReleaseValue, 96);
PX_ORT_ENTRY_AT(ReleaseRunOptions, 97);
PX_ORT_ENTRY_AT(ReleaseTypeInfo, 98);
PX_ORT_ENTRY_AT(ReleaseTensorTypeAndShapeInfo, 99);
PX_ORT_ENTRY_AT(ReleaseSessionOptions, 100);
PX_ORT_ENTRY_AT(TensorAt, 143);
PX_ORT_ENTRY_AT(SetLanguageProjection, 145);
#undef PX_ORT_ENTRY_AT
