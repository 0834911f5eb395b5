#pragma once

// A cv::Mat's BGR pixels seen as the pipeline's PXBGRData, which frees what
// it holds: the view lends them and takes them back before it goes.

#include <opencv2/core.hpp>

#include "pipeline/PXBGRData.h"

class BGRMatView
{
public:
    explicit BGRMatView(const cv::Mat& bgr)
    {
        m_view.data = bgr.data;
        m_view.width = bgr.cols;
        m_view.height = bgr.rows;
        m_view.stride = int(bgr.step);
    }
    ~BGRMatView() { m_view.data = nullptr; }
    BGRMatView(const BGRMatView&) = delete;
    BGRMatView& operator=(const BGRMatView&) = delete;

    PXBGRData& data() { return m_view; }

private:
    PXBGRData m_view;
};
