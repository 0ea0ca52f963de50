#pragma once

#include <QString>

// Writes a finished FLAC file's length into its stream header. The writer of a recording never
// learns the total it wrote, so a file closed without it reads as having no length in players;
// this reads where the file's last whole frame ends and puts that number of samples in the
// header, in place.
class SCFlacLength {
public:
    // Any thread; the file must be closed by its writer. True when the header holds a length
    // afterwards (already there, or written now); false when the file is no FLAC stream, has no
    // complete frame, or cannot be written.
    static bool complete(const QString& path);
};
