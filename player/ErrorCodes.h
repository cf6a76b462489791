#pragma once

// The codes of the error triple (code, sub-code, text) and of the engine's EX, by name. Learners
// see the numbers and quote them to support, and the help site's anchors follow them, so a
// number never changes and never serves two meanings. The engine raises most of them; the
// folders above it (downloads, the overlays' error table, the window) read them here.
namespace ErrorCode {

// --- the session and the course server

constexpr int None = 0;             // no error: hides the overlay; an EX of a stop request stays silent
constexpr int UpdateAvailable = 1;  // a newer player build exists; the one code with the notice icon
constexpr int Network = 3;          // a course-server request failed at network level; sub: the reply's error
constexpr int Audio = 4;            // the sound device failed during play; sub: its QAudio::Error
constexpr int ExamNotPassed = 5;    // the item's prerequisite exam is not passed yet
constexpr int CourseMissing = 10;   // the course's row vanished between the listing and the click; text says so
constexpr int UpdateRequired = 550; // this player build is no longer supported

// --- the media file; sub: the file's QFileDevice::FileError

constexpr int FileOpen = 11;
constexpr int FileRead = 12;
constexpr int FileWrite = 13;  // writing downloaded data; raised at the decoder's next wait for data
constexpr int FileSpace = 14;  // too little room for the rest; sub: megabytes to free, text: the drive's
                               // name followed by a left-to-right mark

// --- the content hosts: a status above 500 becomes the code; these five carry reasons

constexpr int HostUnknown = 580;        // the file was never uploaded or was removed (or no host is left)
constexpr int HostUpdateRequired = 581; // the file needs a newer player
constexpr int HostIncomplete = 582;     // the file's upload is not complete
constexpr int HostExpired = 583;        // downloads of the learner's account are restricted
constexpr int HostLimited = 584;        // the host refuses this item to this learner

// --- the playback engine: every step its own code; sub: FFmpeg's negative result, or 0 when
// nothing was allocated or no decoder exists. All of them share the overlay's playback row.

constexpr int PlaybackFirst = 600; // the first code of the playback row

// opening the container
constexpr int FormatAlloc = 600; // no read buffer or format context
constexpr int InputAlloc = 601;  // no custom input context over the read buffer
constexpr int InputOpen = 602;   // avformat_open_input
constexpr int StreamProbe = 603; // avformat_find_stream_info

// the video decoder and its graph: "vin" -> ["vscale" ->] ["vformat" ->] "vout"
constexpr int VideoDecoderMissing = 610;
constexpr int VideoCodecAlloc = 611;
constexpr int VideoCodecParams = 612;
constexpr int VideoCodecOpen = 613;
constexpr int VideoGraphAlloc = 614;
constexpr int VideoInAlloc = 615;
constexpr int VideoInInit = 616;
constexpr int VideoOutAlloc = 623;
constexpr int VideoOutInit = 624;
constexpr int VideoScaleAlloc = 625;
constexpr int VideoScaleInit = 626;
constexpr int VideoFormatAlloc = 716; // numbered apart from the rest of the graph
constexpr int VideoFormatInit = 627;
constexpr int VideoLinkInScale = 628;
constexpr int VideoLinkScaleFormat = 629;
constexpr int VideoLinkFormatOut = 630;
constexpr int VideoLinkIn = 631; // "vin" onward for the OpenGL surface: to "vout", or to "vformat"
constexpr int VideoGraphConfig = 632;

// the audio decoder and its graph: "ain" -> "atempo" -> "avolume" -> "aformat" -> "aout"
constexpr int AudioDecoderMissing = 640;
constexpr int AudioCodecAlloc = 641;
constexpr int AudioCodecParams = 642;
constexpr int AudioCodecOpen = 643;
constexpr int AudioGraphAlloc = 644;
constexpr int AudioInAlloc = 645;
constexpr int AudioInInit = 646;
constexpr int AudioTempoAlloc = 647;
constexpr int AudioTempoInit = 648;
constexpr int AudioVolumeAlloc = 649;
constexpr int AudioVolumeInit = 650;
constexpr int AudioFormatAlloc = 651;
constexpr int AudioFormatInit = 652;
constexpr int AudioOutAlloc = 653;
constexpr int AudioOutInit = 654;
constexpr int AudioLinkInTempo = 655;
constexpr int AudioLinkTempoVolume = 656;
constexpr int AudioLinkVolumeFormat = 657;
constexpr int AudioLinkFormatOut = 658;
constexpr int AudioGraphConfig = 659;

// during play
constexpr int ScaleWidth = 702;    // the command "w" to "vscale" after a resize
constexpr int ScaleHeight = 703;   // the command "h" to "vscale"
constexpr int TempoCommand = 704;  // the command "tempo" to "atempo"
constexpr int VolumeCommand = 705; // the command "volume" to "avolume"
constexpr int PacketRead = 706;    // reading a packet (or allocating one)
constexpr int VideoFeed = 713;     // feeding a decoded picture to "vin"

} // namespace ErrorCode

// The codes of the scheduled download worker's reports (progress, code, sub) to the download
// list: a space of their own, shown only as a row's tooltip (1 here is no update notice).
// Positive codes hold the row until the learner resets the errors; any other status of 400 or
// more from a host is a code of its own, without words.
namespace JobCode {

constexpr int None = 0;         // a progress report, or a job ended whole
constexpr int Interrupted = -1; // ended short without a failure: the row is eligible again
constexpr int FileSpace = 1;    // too little room for the rest of the file
constexpr int FileOpen = 2;     // opening or positioning the file failed; sub: its QFileDevice::FileError
constexpr int FileWrite = 3;    // a write failed; sub: its QFileDevice::FileError
constexpr int HostExpired = 498; // the host's status: downloads of the account are restricted
constexpr int HostLimited = 499; // the host's status: this item is refused to this learner

} // namespace JobCode
