#pragma once

#include <QByteArray>
#include <QImage>

// Cuts a plain stream of JPEG images (start marker FF D8 to end marker FF D9, no framing of its own)
// into whole images. Holds at most kMaxBufferedBytes between calls.
class SCAirPlayJpegCutter {
public:
    static constexpr qsizetype kMaxBufferedBytes = 4 * 1024 * 1024; // resynchronise after this much junk
    static constexpr int kMaxSide = 720; // the preview pipeline scales to at most this

    // Appends `bytes`; returns the newest image completed by them (older ones are skipped), or empty.
    QByteArray append(const QByteArray& bytes);
    void clear() { buffer.clear(); }
    qsizetype size() const { return buffer.size(); }

    // Decodes `jpeg` when its header says it is at most kMaxSide a side; otherwise a null image.
    static QImage decode(const QByteArray& jpeg);

private:
    QByteArray buffer;
};
