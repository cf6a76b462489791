<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>WFoot</name>
    <message>
        <source>Captions (C)</source>
        <translation>Captions (C)</translation>
    </message>
</context>
<context>
    <name>CaptionSession</name>
    <message>
        <source>Captions</source>
        <translation>Captions</translation>
    </message>
    <message>
        <source>%1 (in the video)</source>
        <translation>%1 (in the video)</translation>
    </message>
    <message>
        <source>Captions Off</source>
        <translation>Captions Off</translation>
    </message>
    <message>
        <source>No Captions</source>
        <translation>No captions</translation>
    </message>
    <message>
        <source>Small Captions</source>
        <translation>Small Captions</translation>
    </message>
    <message>
        <source>Medium Captions</source>
        <translation>Medium Captions</translation>
    </message>
    <message>
        <source>Large Captions</source>
        <translation>Large Captions</translation>
    </message>
</context>
<context>
    <name>MCaption</name>
    <message>
        <source>Captions Missing.</source>
        <translation>The caption file was not found.</translation>
    </message>
    <message>
        <source>Captions Outside.</source>
        <translation>The caption file lies outside the course folder and was not read.</translation>
    </message>
    <message>
        <source>Captions Too Large.</source>
        <translation>The caption file is larger than 10 MB and was not read.</translation>
    </message>
    <message>
        <source>Captions Empty.</source>
        <translation>The caption file holds no captions.</translation>
    </message>
    <message>
        <source>Captions Unreadable.</source>
        <translation>The caption file could not be read.</translation>
    </message>
    <message>
        <source>Captions Loaded.</source>
        <translation>The captions were added to the lesson.</translation>
    </message>
    <message>
        <source>Captions Not Saved.</source>
        <translation>The caption file could not be saved in the course folder.</translation>
    </message>
    <message>
        <source>No Captions for This Lesson.</source>
        <translation>This lesson has no captions.</translation>
    </message>
</context>
<context>
    <name>WSide</name>
    <message>
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
</context>
<context>
    <name>STranscript</name>
    <message>
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>Back to Contents</source>
        <translation>Back to Contents</translation>
    </message>
    <message>
        <source>No Transcript.</source>
        <translation>This lesson has no captions to show here.</translation>
    </message>
</context>
<context>
    <name>WCueRow</name>
    <message>
        <source>Bookmark</source>
        <translation>Bookmark</translation>
    </message>
</context>
<context>
    <name>WMedia</name>
    <message>
        <source>Load Captions...</source>
        <translation>Load Captions...</translation>
    </message>
</context>
<context>
    <name>Win</name>
    <message>
        <source>Load Captions</source>
        <translation>Load Captions</translation>
    </message>
    <message>
        <source>Captions (*.vtt *.srt)</source>
        <translation>Captions (*.vtt *.srt)</translation>
    </message>
    <message>
        <source>Captions on or off</source>
        <translation>Captions on or off</translation>
    </message>
</context>
</TS>
