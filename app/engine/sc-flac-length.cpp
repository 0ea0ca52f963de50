#include "engine/sc-flac-length.h"

#include "foundation/sc-logger.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const
    {
        FLAC__stream_decoder_finish(decoder);
        FLAC__stream_decoder_delete(decoder);
    }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

struct IteratorDeleter {
    void operator()(FLAC__Metadata_SimpleIterator* iterator) const { FLAC__metadata_simple_iterator_delete(iterator); }
};
using Iterator = std::unique_ptr<FLAC__Metadata_SimpleIterator, IteratorDeleter>;

struct BlockDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using Block = std::unique_ptr<FLAC__StreamMetadata, BlockDeleter>;

// Only the end of a long file is read: its last frames tell where the stream ends.
constexpr long kTailBytes = 256 * 1024;

// The end of the stream, from the frames the decoder hands over, last one last.
struct StreamEnd {
    FLAC__uint64 samples = 0;
    bool damaged = false; // the frame about to be handed over failed its checksum
};

FLAC__StreamDecoderWriteStatus noteFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
    void* data)
{
    auto* end = static_cast<StreamEnd*>(data);
    // A damaged frame comes as silence, and its number may be anything: it is not counted.
    if (!std::exchange(end->damaged, false)) {
        const FLAC__FrameHeader& header = frame->header;
        const FLAC__uint64 first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
            ? header.number.sample_number
            : FLAC__uint64(header.number.frame_number) * header.blocksize;
        end->samples = first + header.blocksize;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Lost sync (the jump to the tail lands inside a frame) is found again by the decoder itself.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
        static_cast<StreamEnd*>(data)->damaged = true;
}

// The file's STREAMINFO block, the iterator left on it; null when the file has none.
Block streamInfo(FLAC__Metadata_SimpleIterator* iterator, const QString& path, bool readOnly)
{
    if (!FLAC__metadata_simple_iterator_init(iterator, QFile::encodeName(path).constData(), readOnly, true))
        return nullptr;
    if (FLAC__metadata_simple_iterator_get_block_type(iterator) != FLAC__METADATA_TYPE_STREAMINFO)
        return nullptr;
    return Block(FLAC__metadata_simple_iterator_get_block(iterator));
}

// The samples per channel up to the end of the file's last complete frame; 0 when it has none.
quint64 countSamples(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return 0;
    Decoder decoder(FLAC__stream_decoder_new());
    StreamEnd end;
    // The decoder owns the file from here, also when it cannot start.
    if (!decoder
        || FLAC__stream_decoder_init_FILE(decoder.get(), file, noteFrame, nullptr, noteError, &end)
            != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()))
        return 0;
    FLAC__uint64 audioStart = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &audioStart) || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file);
    const long tail = std::max(long(audioStart), size - kTailBytes);
    if (std::fseek(file, tail, SEEK_SET) != 0 || !FLAC__stream_decoder_flush(decoder.get()))
        return 0;
    FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    return end.samples;
}
}

bool SCFlacLength::complete(const QString& path)
{
    Iterator iterator(FLAC__metadata_simple_iterator_new());
    if (!iterator)
        return false;
    const Block info = streamInfo(iterator.get(), path, false);
    if (!info) {
        SCLogger::instance()->warning(QStringLiteral("[recording] %1 has no FLAC stream header to complete").arg(path));
        return false;
    }
    if (info->data.stream_info.total_samples != 0)
        return true;
    const quint64 samples = countSamples(path);
    if (samples == 0)
        return false;
    info->data.stream_info.total_samples = samples;
    // Same size as the block it replaces: rewritten in place, nothing else in the file moves.
    if (!FLAC__metadata_simple_iterator_set_block(iterator.get(), info.get(), false)) {
        SCLogger::instance()->warning(QStringLiteral("[recording] the length of %1 could not be written: %2")
                                          .arg(path, QString::fromLatin1(FLAC__Metadata_SimpleIteratorStatusString
                                                      [FLAC__metadata_simple_iterator_status(iterator.get())])));
        return false;
    }
    return true;
}
