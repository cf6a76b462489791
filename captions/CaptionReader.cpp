/*
 * Reads captions from sidecar caption files and from the text subtitle streams of media files
 * through FFmpeg, turning each decoded event into a Cue of plain text with bold and italic runs. A
 * sidecar file is read whole into memory, checked for size, turned from UTF-16 into UTF-8 when it
 * has a byte-order mark, given a charset, and handed to the srt or webvtt demuxer through a custom
 * AVIOContext over that memory; an embedded stream is opened by its media path. Read decodes the
 * packets of one stream, derives start and end times, strips ASS markup with FromAss and gives
 * open-ended cues an end. CaptionLoader runs Find, Load and Copy on its own low-priority thread;
 * each Find or Load cancels the one before through a shared atomic flag and is numbered, so only
 * the answer to the latest request is emitted.
 */
#include "captions/CaptionReader.h"

#include "captions/CaptionFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace {
// Whole and well-formed: no byte sequence that is not UTF-8, and no sequence cut at the end.
bool ValidUtf8(const QByteArray &bytes)
{
    // av_utf8_decode moves p past each sequence and returns a negative value on a malformed or cut
    // sequence, which fails the whole check; an empty array passes.
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    const uint8_t *end = p + bytes.size();
    while (p < end) {
        int32_t code;
        if (av_utf8_decode(&code, &p, end, 0) < 0)
            return false;
    }
    return true;
}

// UTF-16 text after its byte-order mark, in either byte order.
QString FromUtf16(const QByteArray &bytes)
{
    const bool big = bytes.startsWith("\xFE\xFF");
    QString text;
    // Two bytes per code unit after the two-byte mark, e.g. 10 bytes give 4 units; surrogate pairs
    // stay as two units, which QString holds as they are.
    text.reserve((bytes.size() - 2) / 2);
    // A lone last byte is dropped: with 7 bytes the units come from bytes 2–3 and 4–5, and byte 6
    // is never read.
    for (int i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = uchar(bytes[i]), second = uchar(bytes[i + 1]);
        // After FE FF the first byte is the high one (00 41 gives 'A'); after FF FE it is the
        // second (41 00 gives 'A').
        text.append(QChar(big ? ushort(first << 8 | second) : ushort(second << 8 | first)));
    }
    return text;
}

// Each deleter takes the pointer by value and passes the address of its own copy, since these
// FFmpeg free functions take a pointer to the pointer and null it.
struct FormatClose
{
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
struct CodecFree
{
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct DictFree
{
    void operator()(AVDictionary *p) const { av_dict_free(&p); }
};
struct IOFree
{
    // FFmpeg may have replaced the buffer it was given.
    void operator()(AVIOContext *p) const
    {
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
using Format = std::unique_ptr<AVFormatContext, FormatClose>;
using IO = std::unique_ptr<AVIOContext, IOFree>;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Until another frees it: an AVSubtitle lives on the stack and its rectangles on the heap.
struct Subtitle
{
    // Zeroed so that avsubtitle_free finds no rectangles when the decoder never filled it.
    AVSubtitle sub{};
    ~Subtitle() { avsubtitle_free(&sub); }
};

// FFmpeg error codes as text for CaptionRead::detail.
QString Words(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A nonzero return makes FFmpeg's blocking reads give up; without a flag nothing is ever
// interrupted.
int Interrupted(void *opaque)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

// A caption file's bytes, read once: what was checked is what the demuxer reads.
struct Memory
{
    QByteArray bytes;
    qint64 at = 0;

    // Hands out at most `size` bytes from `at` and then AVERROR_EOF, e.g. 10000 bytes through the
    // 4096-byte buffer come as 4096, 4096, 1808, then EOF.
    static int Read(void *opaque, uint8_t *buffer, int size)
    {
        auto *self = static_cast<Memory *>(opaque);
        const qint64 left = self->bytes.size() - self->at;
        if (left <= 0)
            return AVERROR_EOF;
        const int n = int(qMin<qint64>(left, size));
        memcpy(buffer, self->bytes.constData() + self->at, size_t(n));
        self->at += n;
        return n;
    }
    static int64_t Seek(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<Memory *>(opaque);
        const qint64 size = self->bytes.size();
        // AVSEEK_FORCE is masked off; AVSEEK_SIZE asks for the size without moving.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += self->at; break;
        case SEEK_END: offset += size; break;
        default: return AVERROR(EINVAL);
        }
        // Seeking to exactly the size is allowed; the next Read then gives EOF.
        if (offset < 0 || offset > size)
            return AVERROR(EINVAL);
        self->at = offset;
        return offset;
    }
};

// Opens `path` (or `memory`, with `io` made for it) for reading with the interrupt callback;
// `demuxer` forces a demuxer.
int Open(Format *format, IO *io, Memory *memory, const QString &path, const char *demuxer,
         const std::atomic<bool> *cancel)
{
    // Allocated here rather than by avformat_open_input so the interrupt callback and the custom
    // IO are set before the open reads anything.
    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        return AVERROR(ENOMEM);
    context->interrupt_callback.callback = Interrupted;
    context->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(cancel);
    if (memory) {
        constexpr int Size = 4096;
        auto *buffer = static_cast<unsigned char *>(av_malloc(Size));
        // Read-only IO (write flag 0, no write callback) over `memory`, with seeking so the
        // demuxer can probe and rewind.
        io->reset(buffer ? avio_alloc_context(buffer, Size, 0, memory, &Memory::Read, nullptr, &Memory::Seek) : nullptr);
        if (!*io) {
            // When avio_alloc_context failed the buffer is still ours to free.
            av_free(buffer);
            avformat_free_context(context);
            return AVERROR(ENOMEM);
        }
        context->pb = io->get();
        // With this flag avformat_close_input leaves pb alone, so the IO deleter alone frees it.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    const AVInputFormat *input = demuxer ? av_find_input_format(demuxer) : nullptr;
    // With custom IO the name is empty: pb supplies the bytes.
    const int r = avformat_open_input(&context, memory ? "" : QFile::encodeName(path).constData(), input, nullptr);
    if (r < 0)
        return r; // the context is freed by the failed open
    // Format owns the context only after a successful open.
    format->reset(context);
    return 0;
}

// Only subtitle codecs marked as text are taken; other subtitle codecs are skipped by both Streams
// and Read.
bool TextCodec(AVCodecID id)
{
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    return descriptor && descriptor->type == AVMEDIA_TYPE_SUBTITLE && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

// ISO 639-2 tags of the media files' streams as the file names' tags, for the languages a
// learner is likely to meet; others stay as they are.
QString ShortTag(const QString &tag)
{
    static const QHash<QString, QString> tags{
        {"per", "fa"}, {"fas", "fa"}, {"eng", "en"}, {"ara", "ar"}, {"deu", "de"}, {"ger", "de"},
        {"fra", "fr"}, {"fre", "fr"}, {"spa", "es"}, {"tur", "tr"}, {"rus", "ru"}, {"zho", "zh"},
        {"chi", "zh"}, {"jpn", "ja"}, {"kor", "ko"}, {"ita", "it"}, {"por", "pt"}, {"urd", "ur"},
        {"hin", "hi"}, {"heb", "he"}, {"aze", "az"}, {"kur", "ku"}, {"pus", "ps"}, {"tgk", "tg"}};
    const QString lower = tag.toLower();
    if (lower == QLatin1String("und") || lower.isEmpty())
        return QString();
    // A known three-letter tag maps to its short form ("eng" gives "en"); any other is kept only
    // when CaptionFiles::Language accepts it, else the track has no language.
    return tags.value(lower, CaptionFiles::Language(tag) ? tag : QString());
}

// Characters a caption may hold: no control characters (line breaks are '\n'), tabs as spaces.
bool Kept(QChar c)
{
    // Tabs are refused here because FromAss turns them into spaces before asking.
    if (c == QLatin1Char('\t'))
        return false;
    const ushort u = c.unicode();
    // Refuses C0 controls below 0x20, DEL and the C1 range 0x80–0x9F.
    return u >= 0x20 && !(u >= 0x7F && u < 0xA0);
}
}

void CaptionReader::FromAss(const QString &dialogue, Cue *cue)
{
    // "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text": the text is what follows
    // the eighth comma; an older form starts with "Dialogue:" and one field more.
    int from = 0;
    // E.g. "0,0,Default,,0,0,0,,Hello" has eight commas before "Hello"; a line with fewer commas
    // than fields is all text.
    const int fields = dialogue.startsWith(QLatin1String("Dialogue:")) ? 9 : 8;
    for (int i = 0; i < fields; ++i) {
        const int comma = dialogue.indexOf(QLatin1Char(','), from);
        if (comma < 0) {
            from = 0; // not a dialogue line: all of it is text
            break;
        }
        from = comma + 1;
    }
    const QString in = dialogue.mid(from);

    QString text;
    // One mark per character of `text`; a line break always gets 0, so no style run crosses a
    // line.
    QVector<quint8> marks; // per character: 1 bold, 2 italic
    quint8 now = 0;
    const auto put = [&](QChar c) {
        text += c;
        marks.append(c == QLatin1Char('\n') ? 0 : now);
    };
    for (int i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('{')) {
            const int close = in.indexOf(QLatin1Char('}'), i + 1);
            const QString block = close < 0 ? QString() : in.mid(i + 1, close - i - 1);
            // An override block ("{\i1}", or empty); braces around other text are text.
            if (close >= 0 && (block.isEmpty() || block.startsWith(QLatin1Char('\\')))) {
                // Each backslash tag of the block is looked at on its own; "{\b1\i1}" turns on
                // both bits.
                for (const QString &tag : block.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
                    const QString t = tag.trimmed();
                    if (t == QLatin1String("r")) {
                        now = 0;
                    } else if (t.size() >= 2 && (t.at(0) == QLatin1Char('b') || t.at(0) == QLatin1Char('i'))) {
                        bool number = false;
                        const int value = t.mid(1).toInt(&number);
                        if (!number)
                            continue; // "blur", "bord", "iclip": not bold or italic
                        const quint8 bit = t.at(0) == QLatin1Char('b') ? 1 : 2;
                        // \b1 or a bold weight (\b700); \b0, a normal weight and \i0 end it
                        now = value != 0 && (bit == 2 || value == 1 || value >= 600) ? (now | bit) : (now & ~bit);
                    }
                }
                // The whole block, braces included, gives no text. A '{' with no '}' anywhere
                // after it is kept as text.
                i = close;
                continue;
            }
            put(c);
            continue;
        }
        // ASS escapes: \N and \n become line breaks, \h a no-break space, \{ and \} literal
        // braces.
        if (c == QLatin1Char('\\') && i + 1 < in.size()) {
            const QChar n = in.at(i + 1);
            if (n == QLatin1Char('N') || n == QLatin1Char('n')) {
                put(QLatin1Char('\n'));
                ++i;
                continue;
            }
            if (n == QLatin1Char('h')) {
                put(QChar(0x00A0));
                ++i;
                continue;
            }
            if (n == QLatin1Char('{') || n == QLatin1Char('}')) {
                put(n);
                ++i;
                continue;
            }
            if (n == QChar(0x2060)) { // a backslash the WebVTT decoder kept from reading as markup
                put(c);
                ++i;
                continue;
            }
        }
        // Carriage returns are dropped so a CRLF gives one break.
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            put(c == QLatin1Char('\n') ? c : QLatin1Char(' '));
            continue;
        }
        // Any other control character is dropped.
        if (Kept(c))
            put(c);
    }

    // Lines without their outer spaces, and no empty lines at either end.
    QStringList lines = text.split(QLatin1Char('\n'));
    QString clean;
    QVector<quint8> cleanMarks;
    int at = 0;
    // `at` is where the line starts in `text`, one past the '\n' the split removed, so marks stay
    // aligned with the kept characters.
    for (int l = 0; l < lines.size(); ++l) {
        const QString &line = lines[l];
        int first = 0, last = line.size();
        while (first < last && line.at(first).isSpace())
            ++first;
        while (last > first && line.at(last - 1).isSpace())
            --last;
        // A line that trims to nothing is dropped wherever it is, so "  a \n\n b" becomes "a\nb".
        if (first < last) {
            if (!clean.isEmpty())
                clean += QLatin1Char('\n'), cleanMarks.append(0);
            clean += line.mid(first, last - first);
            cleanMarks += marks.mid(at + first, last - first);
        }
        at += line.size() + 1;
    }

    cue->text = clean;
    cue->styles.clear();
    // Runs of equal marks become one CueStyle each, unmarked runs none; e.g. "ab\ncd" with "ab"
    // bold gives {0, 2, bold}.
    for (int i = 0; i < clean.size();) {
        int j = i;
        while (j < clean.size() && cleanMarks[j] == cleanMarks[i])
            ++j;
        if (cleanMarks[i])
            cue->styles.append({i, j - i, bool(cleanMarks[i] & 1), bool(cleanMarks[i] & 2)});
        i = j;
    }
}

// An empty result means the text is read as UTF-8 with no conversion.
QString CaptionReader::Charset(const QByteArray &bytes, const QString &setting)
{
    // A setting other than "Auto" is used as given, with "UTF-8" meaning no conversion.
    if (!setting.isEmpty() && setting.compare(QLatin1String("Auto"), Qt::CaseInsensitive) != 0)
        return setting.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ? QString() : setting;
    // UTF-16 was already made UTF-8 by Read, so bytes with a UTF-16 mark need no conversion.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QString();
    return ValidUtf8(bytes) ? QString() : QStringLiteral("WINDOWS-1256");
}

// Opens the media by path; a file that fails to open gives no tracks rather than an error.
QVector<CaptionTrack> CaptionReader::Streams(const QString &media, const std::atomic<bool> *cancel)
{
    QVector<CaptionTrack> tracks;
    Format format;
    if (Open(&format, nullptr, nullptr, media, nullptr, cancel) < 0)
        return tracks;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || !TextCodec(stream->codecpar->codec_id))
            continue;
        const AVDictionaryEntry *language = av_dict_get(stream->metadata, "language", nullptr, 0);
        // The stream index goes with each track so Read can pick that stream later.
        tracks.append({ShortTag(language ? QString::fromUtf8(language->value) : QString()), media, int(i)});
    }
    return tracks;
}

CaptionRead CaptionReader::Read(const CaptionTrack &track, const QDir &folder, const QString &charset,
                                const std::atomic<bool> *cancel)
{
    CaptionRead read;
    // Every failure returns the fault and its detail with no cues, whatever was gathered before.
    const auto fail = [&read](CaptionRead::Fault fault, const QString &detail = QString()) {
        read.fault = fault;
        read.detail = detail;
        read.cues.clear();
        return read;
    };

    QString path = track.path;
    const char *demuxer = nullptr;
    QString encoding;
    Memory memory;
    if (!track.Embedded()) {
        const QFileInfo file(track.path);
        // A link whose target is gone still counts as present here; CaptionFiles::Inside decides
        // about it.
        if (!file.exists() && !file.isSymLink())
            return fail(CaptionRead::Missing);
        // The file where it really is, and only when that is inside the course folder.
        path = CaptionFiles::Inside(folder, file.fileName());
        // Both the resolved path must exist and the file named in the course folder must be the
        // one given, so a same-named file elsewhere is refused.
        if (path.isEmpty() || QFileInfo(folder.absoluteFilePath(file.fileName())) != file)
            return fail(CaptionRead::Outside);
        QFile in(path);
        // The size is checked before reading and again after reading one byte past the limit, so a
        // file that grew in between is caught.
        if (in.size() > CaptionFiles::MaxBytes)
            return fail(CaptionRead::TooLarge, QString::number(in.size()));
        if (!in.open(QIODevice::ReadOnly))
            return fail(CaptionRead::Unreadable, in.errorString());
        QByteArray bytes = in.read(CaptionFiles::MaxBytes + 1);
        if (bytes.size() > CaptionFiles::MaxBytes) // it grew since
            return fail(CaptionRead::TooLarge, QString::number(bytes.size()));
        // UTF-16 is made UTF-8 here: the demuxer's own conversion loses cues of some files.
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
            bytes = FromUtf16(bytes).toUtf8();
        // A file of only whitespace is Empty rather than Unreadable.
        if (bytes.trimmed().isEmpty())
            return fail(CaptionRead::Empty);
        encoding = Charset(bytes, charset);
        memory.bytes = bytes;
        // Only ".srt" (any case) goes to the srt demuxer; every other suffix goes to webvtt.
        demuxer = file.suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0 ? "srt" : "webvtt";
    }

    // The IO goes after the format context that reads through it.
    IO io;
    Format format;
    int r = Open(&format, &io, track.Embedded() ? nullptr : &memory, path, demuxer, cancel);
    if (r < 0)
        return fail(cancel && *cancel ? CaptionRead::Cancelled : CaptionRead::Unreadable, Words(r));
    // A caption file holds its cues in stream 0.
    const int index = track.Embedded() ? track.stream : 0;
    if (index < 0 || unsigned(index) >= format->nb_streams)
        return fail(CaptionRead::Unreadable, QStringLiteral("no stream %1").arg(index));
    AVStream *stream = format->streams[index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || !TextCodec(stream->codecpar->codec_id))
        return fail(CaptionRead::Unreadable, QStringLiteral("stream %1 holds no text captions").arg(index));
    // The demuxer drops the other streams' packets; the loop still checks the stream of each
    // packet.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return fail(CaptionRead::Unreadable, QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)));
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return fail(CaptionRead::Unreadable, QStringLiteral("decoder context"));
    codec->pkt_timebase = stream->time_base;
    AVDictionary *options = nullptr;
    if (!encoding.isEmpty())
        av_dict_set(&options, "sub_charenc", encoding.toLatin1().constData(), 0);
    r = avcodec_open2(codec.get(), decoder, &options);
    av_dict_free(&options);
    if (r < 0)
        return fail(CaptionRead::Unreadable, Words(r));

    // Seconds per tick of the stream's time base.
    const double base = av_q2d(stream->time_base);
    Packet packet(av_packet_alloc());
    if (!packet)
        return fail(CaptionRead::Unreadable, Words(AVERROR(ENOMEM)));
    qint64 characters = 0;
    QVector<Cue> cues;
    QVector<bool> open; // the cue's end was not given: the next cue's start ends it
    while (true) {
        if (cancel && *cancel)
            return fail(CaptionRead::Cancelled);
        r = av_read_frame(format.get(), packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            if (cancel && *cancel)
                return fail(CaptionRead::Cancelled);
            // A damaged end: what was read so far stands.
            read.detail = Words(r);
            break;
        }
        // Packets without a time are skipped, and counted only when they belong to this stream.
        if (packet->stream_index != index || packet->pts == AV_NOPTS_VALUE) {
            read.skipped += packet->stream_index == index ? 1 : 0;
            av_packet_unref(packet.get());
            continue;
        }
        Subtitle sub;
        int got = 0;
        const int used = avcodec_decode_subtitle2(codec.get(), &sub.sub, &got, packet.get());
        // E.g. pts 90000 in a 1/90000 time base with start_display_time 500 ms gives 1.5 s.
        const double start = double(packet->pts) * base + sub.sub.start_display_time / 1000.0;
        double end = -1;
        // A negative duration makes end equal start, so the cue is skipped below; otherwise the
        // packet's duration gives the end, then a usable end_display_time, and else end stays -1
        // and the cue is open.
        if (packet->duration < 0)
            end = start; // an end before its start
        else if (packet->duration > 0)
            end = double(packet->pts + packet->duration) * base;
        else if (sub.sub.end_display_time > sub.sub.start_display_time && sub.sub.end_display_time != UINT32_MAX)
            end = double(packet->pts) * base + sub.sub.end_display_time / 1000.0;
        // The packet is released before the decode result is looked at; the decoded text lives in
        // `sub`.
        av_packet_unref(packet.get());
        if (used < 0) {
            ++read.skipped; // a cue the decoder refused (text that is no UTF-8, say)
            continue;
        }
        if (!got)
            continue;
        QStringList parts;
        for (unsigned i = 0; i < sub.sub.num_rects; ++i) {
            const AVSubtitleRect *rect = sub.sub.rects[i];
            if (rect->ass)
                parts.append(QString::fromUtf8(rect->ass));
            else if (rect->text)
                parts.append(QString::fromUtf8(rect->text));
        }
        Cue cue;
        cue.start = start;
        // Each rectangle is cleaned alone and joined by '\n', its style offsets moved past the
        // text before it: after "Hi", a style at 0 of the next piece starts at 3.
        for (const QString &part : std::as_const(parts)) {
            Cue piece;
            FromAss(part, &piece);
            if (piece.text.isEmpty())
                continue;
            if (!cue.text.isEmpty())
                cue.text += QLatin1Char('\n');
            for (CueStyle style : std::as_const(piece.styles)) {
                style.from += cue.text.size();
                cue.styles.append(style);
            }
            cue.text += piece.text;
        }
        if (!std::isfinite(start) || start < 0) {
            ++read.skipped;
            continue;
        }
        // An empty caption (MP4 files mark the gaps so) ends a cue left open.
        if (cue.text.isEmpty()) {
            // Only the last cue can be closed this way, and only by a caption starting after it.
            if (!cues.isEmpty() && open.last() && start > cues.last().start) {
                cues.last().end = start;
                open.last() = false;
            }
            continue;
        }
        // Only a known end is checked; open cues (end -1) pass.
        if (end >= 0 && end <= start) {
            ++read.skipped; // an end before its start: no time to show it
            continue;
        }
        cue.end = end;
        characters += cue.text.size();
        // The limits count this cue too, and breaking either fails the whole read rather than
        // cutting it short.
        if (cues.size() >= MaxCues || characters > MaxCharacters)
            return fail(CaptionRead::TooLarge, QStringLiteral("%1 cues").arg(cues.size()));
        cues.append(cue);
        open.append(end < 0);
    }
    // Cues without an end last until the next one starts, and no longer than a few seconds.
    for (int i = 0; i < cues.size(); ++i) {
        if (!open[i])
            continue;
        // Cues starting at the same time are passed over: with open cues at 10, 10 and 12, both
        // cues at 10 end at 12 and the cue at 12 ends at 17.
        double end = cues[i].start + 5;
        for (int j = i + 1; j < cues.size(); ++j)
            if (cues[j].start > cues[i].start) {
                end = qMin(end, cues[j].start);
                break;
            }
        cues[i].end = end;
    }
    if (cues.isEmpty())
        return fail(read.skipped ? CaptionRead::Unreadable : CaptionRead::Empty, read.detail);
    read.cues = cues;
    return read;
}

// The worker object lives on the loader's thread, so lambdas queued to it run there one after
// another; it is deleted when the thread finishes.
CaptionLoader::CaptionLoader() : worker(new QObject)
{
    // Registered so these types can travel in queued calls between the threads.
    qRegisterMetaType<CaptionTrack>();
    qRegisterMetaType<CaptionRead>();
    qRegisterMetaType<QVector<CaptionTrack>>();
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.setObjectName(QStringLiteral("captions"));
    thread.start(QThread::LowPriority);
}

CaptionLoader::~CaptionLoader()
{
    // Sets the flag of the work under way so its FFmpeg reads return soon, then waits for the
    // thread to end.
    Cancel();
    thread.quit();
    thread.wait();
}

// Any work under way sees its flag set and stops; raising `latest` makes answers already queued
// fail the number check and go unemitted.
void CaptionLoader::Cancel()
{
    if (stop)
        *stop = true;
    stop.reset();
    ++latest;
}

std::shared_ptr<std::atomic<bool>> CaptionLoader::Begin()
{
    // Each request gets a fresh flag; the old one stays set for the work that holds it.
    Cancel();
    stop = std::make_shared<std::atomic<bool>>(false);
    return stop;
}

quint64 CaptionLoader::Find(const QDir &folder, const QString &hex, const QString &media)
{
    const auto cancel = Begin();
    const quint64 number = latest;
    QMetaObject::invokeMethod(
        worker,
        [this, cancel, number, folder, hex, media] {
            // Sidecar tracks come first, then the media's streams when there is a media path and
            // no newer request came.
            QVector<CaptionTrack> tracks = CaptionFiles::Sidecars(folder, hex);
            if (!media.isEmpty() && !*cancel)
                tracks += CaptionReader::Streams(media, cancel.get());
            if (*cancel)
                return;
            // The answer is queued to the loader's own thread, where `latest` is compared, so a
            // request superseded in the meantime is dropped.
            QMetaObject::invokeMethod(
                this, [this, number, tracks] { if (number == latest) emit Found(number, tracks); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The caller matches this number against the one Found carries.
    return number;
}

quint64 CaptionLoader::Load(const CaptionTrack &track, const QDir &folder, const QString &charset)
{
    const auto cancel = Begin();
    const quint64 number = latest;
    QMetaObject::invokeMethod(
        worker,
        [this, cancel, number, track, folder, charset] {
            // Runs to the end unless cancelled; a cancelled read is never answered.
            const CaptionRead read = CaptionReader::Read(track, folder, charset, cancel.get());
            if (*cancel)
                return;
            QMetaObject::invokeMethod(
                this, [this, number, track, read] { if (number == latest) emit Loaded(number, track, read); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return number;
}

quint64 CaptionLoader::Copy(const QString &source, const QDir &folder, const QString &hex, const QString &language)
{
    // A copy is never cut short, and always answered: the learner asked for it.
    const quint64 number = ++copies;
    QMetaObject::invokeMethod(
        worker,
        [this, number, source, folder, hex, language] {
            QString path;
            const int result = CaptionFiles::Copy(source, folder, hex, language, &path);
            QMetaObject::invokeMethod(
                this, [this, number, result, path] { emit Copied(number, result, path); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return number;
}
