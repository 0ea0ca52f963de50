#include "engine/sc-flac-length.h"

#include "foundation/sc-logger.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <QFile>

#include <memory>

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

// Frames are only skipped, never decoded: nothing reaches the write callback.
FLAC__StreamDecoderWriteStatus ignoreAudio(const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
{
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// A damaged frame is resynchronised over by the decoder itself and not counted.
void ignoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) { }

// The file's STREAMINFO block, the iterator left on it; null when the file has none.
Block streamInfo(FLAC__Metadata_SimpleIterator* iterator, const QString& path, bool readOnly)
{
    if (!FLAC__metadata_simple_iterator_init(iterator, QFile::encodeName(path).constData(), readOnly, true))
        return nullptr;
    if (FLAC__metadata_simple_iterator_get_block_type(iterator) != FLAC__METADATA_TYPE_STREAMINFO)
        return nullptr;
    return Block(FLAC__metadata_simple_iterator_get_block(iterator));
}

// The samples per channel in the file's complete frames; 0 when there is none.
quint64 countSamples(const QString& path)
{
    Decoder decoder(FLAC__stream_decoder_new());
    if (!decoder)
        return 0;
    if (FLAC__stream_decoder_init_file(decoder.get(), QFile::encodeName(path).constData(), ignoreAudio, nullptr,
            ignoreError, nullptr)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()))
        return 0;
    quint64 samples = 0;
    // The block size is the skipped frame's own, set once its header and footer were read whole; a
    // frame cut off at the end of the file is not counted.
    while (FLAC__stream_decoder_get_state(decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM) {
        FLAC__uint64 position = 0;
        const bool hadPosition = FLAC__stream_decoder_get_decode_position(decoder.get(), &position);
        if (!FLAC__stream_decoder_skip_single_frame(decoder.get()))
            break;
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
        FLAC__uint64 after = 0;
        if (hadPosition && FLAC__stream_decoder_get_decode_position(decoder.get(), &after) && after == position)
            break;
        samples += FLAC__stream_decoder_get_blocksize(decoder.get());
    }
    return samples;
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
