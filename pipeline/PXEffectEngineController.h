#pragma once

#include <memory>

#include "QtAlgorithms/QOpenCV/effect/PXCVEffectEngine.h"
#include "engines/film/PXFilmEngine.h"
#include "face/salon/PXFaceSalonEngine.h"
#include "pipeline/PXBaseEngineController.h"

// One film look of the Filters tool: its effect number, the name the panel
// shows and the film engine's settings for it.
struct PXFilmLook
{
    int type;
    const char* name;
    FilmEffectType effectType;
    FilmEffectModel effectModel;
    FilmGrainModel grainModel;
};

// The Filters tool's controller. Types 0..13 run on the effect engine, types
// 14..24 are film looks rendered by one film engine per render. Types 5, 8
// and 12 first retouch every face found in the private copy (skin
// softening, shine and eye-circle removal at full strength) and run the
// effect on the retouched copy; the synchronous previews skip that pass.
// The retouch goes through the face-salon interface; while no face-salon
// engine is linked in, those effects run on the copy as it is.
class PXEffectEngineController : public PXBaseEngineController
{
public:
    enum : int { FirstFilmLook = 14, LastFilmLook = 24 };

    PXEffectEngineController();
    ~PXEffectEngineController() override;

    void openEngine(const QImage& image) override;
    void openEngine(const PXBGRData* image, QImage alphaMask) override;
    // The stored effect from the private copy into `output`. 0 on success; a
    // film look that cannot be rendered (no film table) reports its failure
    // and leaves `output` as it was.
    int run(PXBGRData* output, const tagTransformInfo& transform) override;
    void releaseInternalData() override;
    void releaseEngine() override;
    // The stored effect from src into dst (buffers of the same size).
    virtual int syncProcessBGR(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                               unsigned char* dst, int dstWidth, int dstHeight, int dstStride);
    // The face pass from input into output (YUYV); a copy when there are no
    // faces or nothing to retouch.
    virtual int syncProcessYUV(__tag_IMG_OFFSCREEN* input, __tag_IMG_OFFSCREEN* output);

    void setEffectParam(const tagEffectParam& param);
    tagEffectParam effectParam() const { return snapshot(m_effectParam); }
    PXCVEffectEngine* effectEngine();
    // The face salon engine, made on first use from a copy of the faces and
    // bound to a frame by each face pass.
    PXFaceSalonEngine* faceSalonEngine();
    const PXFaceSalonParameters& faceParameters() const { return m_faceParameters; }
    // The code of the last face pass: 0 when it retouched or had nothing to
    // do, else the face salon engine's code (the copy is then left as it
    // was).
    long lastFacePassCode() const { return m_lastFacePassCode; }

    // The preview of the stored effect on an image, without the face pass.
    QImage runEngine(const QImage& image);

    // Renders one film look from src into dst with the compiled-in film
    // table: 0, or a pipeline code (PX_ERR_UNAVAILABLE without a usable
    // table), and then dst is not written.
    static int runFilm(FilmEffectType type, FilmEffectModel model, FilmGrainModel grain, unsigned char* src,
                       int srcWidth, int srcHeight, int srcStride, unsigned char* dst, int dstWidth, int dstHeight,
                       int dstStride);
    // The same with the film table's bytes given.
    static int runFilm(const QByteArray& table, FilmEffectType type, FilmEffectModel model, FilmGrainModel grain,
                       unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                       int dstWidth, int dstHeight, int dstStride);
    // Where the film looks read their table (the compiled-in resource).
    void setFilmTablePath(const QString& path);
    static const PXFilmLook* filmLooks(); // types 14..24 in order
    static const PXFilmLook* filmLook(int type);
    static bool usesFacePass(int type) { return type == 5 || type == 8 || type == 12; }

private:
    PXCVEffectEngine* m_effectEngine = nullptr;
    tagEffectParam m_effectParam;
    std::unique_ptr<PXFaceSalonEngine> m_faceSalonEngine;
    PXFaceSalonParameters m_faceParameters;
    PXBGRData* m_cachedImage = nullptr;
    long m_lastFacePassCode = 0;
    QString m_filmTablePath;
};
