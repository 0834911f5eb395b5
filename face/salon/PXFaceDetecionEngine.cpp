#include "face/salon/PXFaceDetecionEngine.h"

#include "face/detect/AFDEngine.h"

#include <mutex>
#include <vector>

namespace {

// The application's detector set-up: every rotation until the first face,
// then only the rotation it was found in; a working side of 640 pixels;
// at most 32 faces.
constexpr int32_t kOrientationMode = 2;
constexpr int32_t kScale = 32;
constexpr int32_t kMaxFaces = 32;

// Making an engine costs more than many a search (its tables bound for
// every turn, some 20 MB of buffers touched for the first time), so the
// engine of the last search is kept for the next one. A search resets
// everything it reads, so a kept engine finds what a new one finds; two
// searches at once each have their own.
class EngineShelf
{
public:
    ~EngineShelf()
    {
        if (m_engine)
            AFD_UninitialFaceEngine(nullptr, m_engine);
    }

    AFDEngine* take()
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (AFDEngine* e = m_engine) {
                m_engine = nullptr;
                return e;
            }
        }
        AFDEngine* engine = nullptr;
        if (AFD_InitialFaceEngine(nullptr, &engine, kOrientationMode, kScale, kMaxFaces) != AFD_OK)
            return nullptr;
        return engine;
    }

    void give(AFDEngine* engine)
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (!m_engine) {
                m_engine = engine;
                return;
            }
        }
        AFD_UninitialFaceEngine(nullptr, engine);
    }

private:
    std::mutex m_lock;
    AFDEngine* m_engine = nullptr;
};

EngineShelf& shelf()
{
    static EngineShelf s;
    return s;
}

} // namespace

namespace {

std::vector<std::shared_ptr<PXFace>> facesOf(const AFDFaceResult& result)
{
    std::vector<std::shared_ptr<PXFace>> faces;
    for (int32_t i = 0; i < result.count && i < kMaxFaces; ++i) {
        const FRRect& r = result.rects[i];
        auto face = std::make_shared<PXFace>();
        face->rect = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
        face->angle = PXFaceDetecionEngine::angleForOrientation(result.orientations[i]);
        faces.push_back(std::move(face));
    }
    return faces;
}

void inputWasRead(void* user)
{
    (*static_cast<const PXFaceDetecionEngine::InputRead*>(user))();
}

// The detector's progress call: the faces so far (a result), or a
// candidate rejected (none); 0 lets the search go on.
int facesSoFar(AFDFaceResult* result, void* user)
{
    if (result && result->rects && result->orientations && result->count > 0)
        (*static_cast<const PXFaceDetecionEngine::FacesSoFar*>(user))(facesOf(*result));
    return 0;
}

} // namespace

std::vector<std::shared_ptr<PXFace>> PXFaceDetecionEngine::detectFace(__tag_IMG_OFFSCREEN* image,
                                                                      const FacesSoFar& soFar,
                                                                      const InputRead& inputRead)
{
    std::vector<std::shared_ptr<PXFace>> faces;
    if (!image)
        return faces;
    AFDEngine* engine = shelf().take();
    if (!engine)
        return faces;
    std::vector<FRRect> rects(kMaxFaces);
    std::vector<int32_t> codes(kMaxFaces);
    AFDFaceResult result{rects.data(), 0, codes.data()};
    // The detector rounds the descriptor's width and height down to even in
    // place: it works on a copy, so the caller's descriptor stays as it was.
    __tag_IMG_OFFSCREEN working = *image;
    // The call is this thread's for this search only, also when the search
    // ends by an exception (no memory).
    struct HookScope
    {
        explicit HookScope(const InputRead& call)
        {
            if (call)
                AFDSetInputReadHook(inputWasRead, const_cast<InputRead*>(&call));
        }
        ~HookScope() { AFDSetInputReadHook(nullptr, nullptr); }
    } hook(inputRead);
    const int code = AFD_StillImageFaceDetection(nullptr, engine, &working, 1, &result, soFar ? facesSoFar : nullptr,
                                                 const_cast<FacesSoFar*>(&soFar), nullptr, nullptr);
    if (code == AFD_OK)
        faces = facesOf(result);
    shelf().give(engine);
    return faces;
}

float PXFaceDetecionEngine::angleForOrientation(int code)
{
    static const float angles[] = {0, 0, 90, 270, 180, 30, 60, 120, 150, 210, 240, 300, 330};
    if (code < 1 || code > 12)
        return 0.0f;
    return angles[code];
}
