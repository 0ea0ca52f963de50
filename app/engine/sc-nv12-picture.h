#pragma once

#include <QRegion>
#include <QSize>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// The screen's picture in NV12, kept in the frames of a video that reuses a few frame buffers in
// turn: a frame buffer is brought up to date by converting only what changed since it last held the
// picture, so a frame costs the parts of the screen that changed and no copy of the whole picture.
// The result is byte for byte what converting all of it gives. Used by one thread.
class SCNv12Picture {
public:
    // The picture now has `size` and changed in `changed` (pixel coordinates) since the last note.
    // Every note counts, also one whose frame is never written.
    void note(QSize size, const QRegion& changed);
    // Brings the frame buffer at `luma` and `chroma` (the picture's size) up to the 32-bit picture
    // `bgrx`: converts the changes noted since this buffer was last written here, widened to whole
    // 2x2 blocks; all of it for a buffer not written here since the size changed or forget().
    void writeTo(const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride);
    // The next write to any buffer converts all of it: the buffers were written elsewhere, or are
    // another video's.
    void forget();

private:
    struct Written {
        const uint8_t* luma = nullptr;
        quint64 generation = 0;
    };

    QSize m_size;
    // The number of the last note, and the changes of the latest notes, oldest first.
    quint64 m_generation = 0;
    std::deque<std::pair<quint64, QRegion>> m_changes;
    // The buffers written here and the note each one holds.
    std::vector<Written> m_written;
};
