<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Win</name>
    <message>
        <source>Note at %1</source>
        <translation>Note at %1</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>Export Notes</translation>
    </message>
    <message>
        <source>Web Page (*.html)</source>
        <translation>Web Page (*.html)</translation>
    </message>
    <message>
        <source>Notes Export Failed.</source>
        <translation>The notes could not be saved to this file.</translation>
    </message>
    <message>
        <source>Note Not Saved.</source>
        <translation>The note was not saved. Its text is still in the editor, to save again or to copy.</translation>
    </message>
    <message>
        <source>Other Version Notes.</source>
        <translation>This library was made by another version of the program and has no place to keep notes; a note written here would be lost when the program closes, so notes cannot be written.</translation>
    </message>
    <message>
        <source>Other Version Courses.</source>
        <translation>This library was made by another version of the program and has no place to keep the access details of new courses; a course added here would not open after the program closes, so it was not added.</translation>
    </message>
    <message>
        <source>Course Exists.</source>
        <translation>This course is already in the library. Replace its details?</translation>
    </message>
    <message>
        <source>Replace Course</source>
        <translation>Replace Course</translation>
    </message>
    <message>
        <source>Course Add Failed.</source>
        <translation>The course could not be added.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>This course is no longer in the library.</translation>
    </message>
    <message>
        <source>DB %1 Error.</source>
        <translation>Error %1 occurred while reading or writing the database. Please reset the program.</translation>
    </message>
    <message>
        <source>Exam Active.</source>
        <translation>The exam is not finished yet.</translation>
    </message>
    <message>
        <source>Rate Computation.</source>
        <translation>A faster playback rate needs more processing; on a computer with a slow processor it may make playback stutter.</translation>
    </message>
    <message>
        <source>Reset APP</source>
        <translation>Reset Program</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>I Understand</translation>
    </message>
    <message>
        <source>Load Captions</source>
        <translation>Load Captions</translation>
    </message>
    <message>
        <source>Captions (*.vtt *.srt)</source>
        <translation>Captions (*.vtt *.srt)</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Play or pause</translation>
    </message>
    <message>
        <source>Ten seconds back or ahead</source>
        <translation>Ten seconds back or ahead</translation>
    </message>
    <message>
        <source>Volume up or down</source>
        <translation>Volume up or down</translation>
    </message>
    <message>
        <source>Slower or faster</source>
        <translation>Slower or faster</translation>
    </message>
    <message>
        <source>Repeat a passage: its start, its end, stop</source>
        <translation>Repeat a passage: its start, its end, stop</translation>
    </message>
    <message>
        <source>Add a note at this moment</source>
        <translation>Add a note at this moment</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Leave full screen, stop repeating, close a dialog</source>
        <translation>Leave full screen, stop repeating, close a dialog</translation>
    </message>
    <message>
        <source>The next control; Shift+Tab the one before</source>
        <translation>The next control; Shift+Tab the one before</translation>
    </message>
    <message>
        <source>This list</source>
        <translation>This list</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Keyboard Shortcuts</translation>
    </message>
    <message>
        <source>Captions on or off</source>
        <translation>Captions on or off</translation>
    </message>
    <message>
        <source>The other interface language</source>
        <translation>Switch the interface language</translation>
    </message>
</context>
<context>
    <name>WDialog</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SCourses</name>
    <message>
        <source>Course Packages</source>
        <translation>Course Packages</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>All Files</translation>
    </message>
    <message>
        <source>Add Course</source>
        <translation>Add Course</translation>
    </message>
    <message>
        <source>Courses Empty.</source>
        <translation>No courses have been added yet.</translation>
    </message>
    <message>
        <source>Courses List</source>
        <translation>Courses</translation>
    </message>
    <message>
        <source>Scheduled Downloads</source>
        <translation>Night Downloads</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>WCourse</name>
    <message>
        <source>%1% done</source>
        <translation>%1% done</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Change Storage Location</source>
        <translation>Change Storage Location</translation>
    </message>
    <message>
        <source>Choose New Location</source>
        <translation>Choose New Location</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Delete %1 Course?</source>
        <translation>Deleting the course does not delete its files. Delete %1?</translation>
    </message>
    <message>
        <source>Delete %1 Course and its notes?</source>
        <translation>The course's notes are deleted with it, but its files are not. Delete %1?</translation>
    </message>
    <message>
        <source>Delete %1 Files?</source>
        <translation>Delete the files of %1?</translation>
    </message>
    <message>
        <source>Delete Course</source>
        <translation>Delete Course</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>Delete Files</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>Video Download Page</translation>
    </message>
    <message>
        <source>Reset %1 Progress?</source>
        <translation>Clear your progress in %1? Passed exams stay passed.</translation>
    </message>
    <message>
        <source>Reset Progress</source>
        <translation>Clear Progress</translation>
    </message>
    <message>
        <source>Show Storage Location</source>
        <translation>Show Storage Location</translation>
    </message>
    <message>
        <source>Support Page</source>
        <translation>Course Support Page</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>WPane</name>
    <message>
        <source>Back to Courses</source>
        <translation>Back to Courses</translation>
    </message>
</context>
<context>
    <name>WSPane</name>
    <message>
        <source>Close Search</source>
        <translation>Close Search</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>WMedia</name>
    <message>
        <source>Add to Download List</source>
        <translation>Add to Download List</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete %1 File?</source>
        <translation>Delete the file of %1?</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Delete File</translation>
    </message>
    <message>
        <source>Load Captions...</source>
        <translation>Load Captions...</translation>
    </message>
</context>
<context>
    <name>Instance</name>
    <message>
        <source>Instance Unreachable.</source>
        <translation>The program is already open on this library but does not answer. Use its open window, or close it and try again.</translation>
    </message>
</context>
<context>
    <name>WHead</name>
    <message>
        <source>Always on Top</source>
        <translation>Always on Top</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Normalize</source>
        <translation>Restore</translation>
    </message>
</context>
<context>
    <name>WMain</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>Show or Hide Sidebar</translation>
    </message>
    <message>
        <source>No Sound Output.</source>
        <translation>No sound output is available; the video plays without sound.</translation>
    </message>
</context>
<context>
    <name>WFoot</name>
    <message>
        <source>Add Note</source>
        <translation>Add Note</translation>
    </message>
    <message>
        <source>Open Sidebar</source>
        <translation>Open Sidebar</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Repeat: Set Start</source>
        <translation>Repeat: Set Start</translation>
    </message>
    <message>
        <source>Repeat: Set End</source>
        <translation>Repeat: Set End</translation>
    </message>
    <message>
        <source>Stop Repeating</source>
        <translation>Stop Repeating</translation>
    </message>
    <message>
        <source>Captions (C)</source>
        <translation>Captions (C)</translation>
    </message>
    <message>
        <source>Seek</source>
        <translation>Seek</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
</context>
<context>
    <name>WGain</name>
    <message>
        <source>Mute/Unmute</source>
        <translation>Mute/Unmute</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>MLoad</name>
    <message>
        <source>Network Help</source>
        <translation>Network Help</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error %1 while downloading from %2</source>
        <translation>Error %1 while downloading from %2</translation>
    </message>
</context>
<context>
    <name>MExam</name>
    <message>
        <source>End Exam</source>
        <translation>End Exam</translation>
    </message>
    <message>
        <source>Start Exam</source>
        <translation>Start Exam</translation>
    </message>
    <message>
        <source>%1 of %2 Correct, Mark Not Reached.</source>
        <translation>%1 of %2 answers correct: the pass mark was not reached.</translation>
    </message>
    <message>
        <source>%1 of %2 Correct, Mark Reached.</source>
        <translation>%1 of %2 answers correct: the pass mark was reached.</translation>
    </message>
    <message numerus="yes">
        <source>%n Days</source>
        <translation>
            <numerusform>%n day</numerusform>
            <numerusform>%n days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Hours</source>
        <translation>
            <numerusform>%n hour</numerusform>
            <numerusform>%n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Minutes</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>Exam Time Over.</source>
        <translation>The exam time is over.</translation>
    </message>
    <message numerus="yes">
        <source>Exam Time: %n Minutes</source>
        <translation>
            <numerusform>Time: %n minute</numerusform>
            <numerusform>Time: %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>Minimum Mark: %1</source>
        <translation>Pass mark: %1%</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>Prerequisite of Later Items</source>
        <translation>Required for the items after it</translation>
    </message>
    <message>
        <source>Retake After: %1</source>
        <translation>Retake after: %1</translation>
    </message>
    <message>
        <source>Retake In: %1</source>
        <translation>You can take the exam again in: %1</translation>
    </message>
    <message>
        <source>Server Unreachable.</source>
        <translation>The course server could not be reached.</translation>
    </message>
</context>
<context>
    <name>SDownloads</name>
    <message>
        <source>Download List</source>
        <translation>Night Downloads</translation>
    </message>
    <message>
        <source>Downloads Empty.</source>
        <translation>&lt;div style="margin-bottom: 2px"&gt;&lt;b&gt;No files have been added to the download list.&lt;/b&gt;&lt;br&gt;&lt;div&gt;To add a file, right-click it and choose Add to Download List.&lt;/div&gt;&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Downloads Help</source>
        <translation>Night Download Help</translation>
    </message>
    <message>
        <source>Downloads Off.</source>
        <translation>&lt;div style="margin-bottom: 2px"&gt;&lt;b&gt;Night download is off.&lt;/b&gt;&lt;br&gt;&lt;div&gt;To turn it on, choose its start and end hours in the settings.&lt;/div&gt;&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Pause/Download</source>
        <translation>Pause/Resume Downloads</translation>
    </message>
    <message>
        <source>Reset Errors</source>
        <translation>Reset Errors</translation>
    </message>
</context>
<context>
    <name>WDownload</name>
    <message>
        <source>DL Expired.</source>
        <translation>Downloads for this account are restricted. Contact support for more information.</translation>
    </message>
    <message>
        <source>DL Limited.</source>
        <translation>This item cannot be reached, for a reason such as an unpassed prerequisite exam or an unpaid instalment. Contact support for more information.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Remove Download</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>Error %1 occurred while opening the file.</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>There was not enough disk space to save the file.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>Error %1 occurred while writing the file.</translation>
    </message>
</context>
<context>
    <name>SSettings</name>
    <message>
        <source>Pause While Typing a Note</source>
        <translation>Pause While Typing a Note</translation>
    </message>
    <message>
        <source>Captions in Notes Export</source>
        <translation>Captions in Notes Export</translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation>Audio Settings</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>Buffer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Continue Playback</source>
        <translation>Continue From Last Position</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Dl Warn.</source>
        <translation>The program must stay open during these hours.</translation>
    </message>
    <message>
        <source>Download Low Complexity File</source>
        <translation>Download Low Complexity File</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>General Settings</translation>
    </message>
    <message>
        <source>Gpu Warn.</source>
        <translation>If problems occur, close and restart the program, then turn this option off.</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Mono Audio</source>
        <translation>Mono Audio</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>Night Download</source>
        <translation>Night Download</translation>
    </message>
    <message>
        <source>Pause on Focus Lost</source>
        <translation>Pause When the Window Loses Focus</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Render Video Using GPU</source>
        <translation>Render Video Using GPU</translation>
    </message>
    <message>
        <source>Reset Database</source>
        <translation>Reset Program</translation>
    </message>
    <message>
        <source>Reset Database?</source>
        <translation>Resetting the program removes every course from the library, but their files stay on disk. Reset the program?</translation>
    </message>
    <message>
        <source>Sample Rate</source>
        <translation>Rate (Hz)</translation>
    </message>
    <message>
        <source>Sample Type</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Settings Help</source>
        <translation>Settings Help</translation>
    </message>
    <message>
        <source>Till</source>
        <translation>Till</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>Video Settings</translation>
    </message>
    <message>
        <source>Interface Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Caption Encoding</source>
        <translation>Caption Encoding</translation>
    </message>
</context>
<context>
    <name>MError</name>
    <message>
        <source>App Aduio %1.</source>
        <translation>Error %1 occurred while playing sound.</translation>
    </message>
    <message>
        <source>App DL</source>
        <translation>Download the New Version</translation>
    </message>
    <message>
        <source>App Exam.</source>
        <translation>You have not passed the prerequisite exam of this part.</translation>
    </message>
    <message>
        <source>App Net %1.</source>
        <translation>Network error %1 occurred while connecting to the server.</translation>
    </message>
    <message>
        <source>App Play %1.</source>
        <translation>Error %1 occurred while playing the file.</translation>
    </message>
    <message>
        <source>App UpNew.</source>
        <translation>A new version of the program is available.</translation>
    </message>
    <message>
        <source>App UpReq.</source>
        <translation>This version of the program is no longer supported. Please download and install the new version.</translation>
    </message>
    <message>
        <source>DL Expired.</source>
        <translation>Downloads for this account are restricted. Contact support for more information.</translation>
    </message>
    <message>
        <source>DL Incomplete.</source>
        <translation>This file has not been fully uploaded yet.</translation>
    </message>
    <message>
        <source>DL Limited.</source>
        <translation>This item cannot be reached, for a reason such as an unpassed prerequisite exam or an unpaid instalment. Contact support for more information.</translation>
    </message>
    <message>
        <source>DL Unknown.</source>
        <translation>This file has not been uploaded, or the publisher has removed it from the server.</translation>
    </message>
    <message>
        <source>DL UpReq.</source>
        <translation>Playing this file needs a newer version of the program.</translation>
    </message>
    <message>
        <source>Err Help</source>
        <translation>Help on This Error</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>Error %1 occurred while opening the file.</translation>
    </message>
    <message>
        <source>File Read %1.</source>
        <translation>Error %1 occurred while reading the file.</translation>
    </message>
    <message>
        <source>File Space %1 &lt; %2.</source>
        <translation>Free at least %2 MB on drive %1.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>Error %1 occurred while writing the file.</translation>
    </message>
    <message>
        <source>Go to Exam</source>
        <translation>Go to Exam</translation>
    </message>
    <message>
        <source>Net Help</source>
        <translation>Network Error Help</translation>
    </message>
    <message>
        <source>Redownload</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Course Support</translation>
    </message>
    <message>
        <source>Unknown Error %1-%2.</source>
        <translation>Unknown error %1-%2 occurred.</translation>
    </message>
</context>
<context>
    <name>CoursePackage</name>
    <message>
        <source>Package No File.</source>
        <translation>No course.json file was found in this folder.</translation>
    </message>
    <message>
        <source>Package Not JSON.</source>
        <translation>The course.json file is not valid.</translation>
    </message>
    <message>
        <source>Package Bad Key.</source>
        <translation>The course identifiers in course.json are not valid.</translation>
    </message>
    <message>
        <source>Package Bad Field.</source>
        <translation>The course details in course.json are incomplete or wrong.</translation>
    </message>
    <message>
        <source>Package Too Large.</source>
        <translation>The course.json file is too large.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PackageImport</name>
    <message>
        <source>Course Add Cancelled.</source>
        <translation>Adding the course was cancelled; nothing was added to the library.</translation>
    </message>
    <message>
        <source>Package Unreadable.</source>
        <translation>The course package could not be read: it is incomplete or damaged, or it is not a course package.</translation>
    </message>
    <message>
        <source>Package Unsafe Entry.</source>
        <translation>This package holds a file that would be written outside the course folder, or a link or a device; the package was refused.</translation>
    </message>
    <message>
        <source>Package No Course.</source>
        <translation>The course package is not valid.</translation>
    </message>
    <message>
        <source>Package Needs More Space.</source>
        <translation>There is not enough free disk space to unpack this package.</translation>
    </message>
    <message>
        <source>Library Not Writable.</source>
        <translation>The course library folder cannot be written to.</translation>
    </message>
    <message>
        <source>Package Write Failed.</source>
        <translation>The course files could not be written to disk; nothing was added to the library.</translation>
    </message>
</context>
<context>
    <name>WUnpack</name>
    <message>
        <source>Unpacking Course</source>
        <translation>Unpacking the Course</translation>
    </message>
    <message>
        <source>%1 MB of %2 MB</source>
        <translation>%1 MB of %2 MB</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WSide</name>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
</context>
<context>
    <name>WSlider</name>
    <message>
        <source>Bookmark</source>
        <translation>Bookmark</translation>
    </message>
</context>
<context>
    <name>WNoteEdit</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Enter saves, Escape cancels.</source>
        <translation>Enter saves, Escape cancels.</translation>
    </message>
</context>
<context>
    <name>WNoteRow</name>
    <message>
        <source>Bookmark</source>
        <translation>Bookmark</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Edit Note</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>Delete Note</translation>
    </message>
</context>
<context>
    <name>WNotes</name>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Back to Contents</source>
        <translation>Back to Contents</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>Export Notes</translation>
    </message>
    <message>
        <source>Notes Empty.</source>
        <translation>You have not written a note for this course yet. While a lesson plays, press Add Note or the N key to write one at that moment.</translation>
    </message>
    <message>
        <source>Removed items</source>
        <translation>Removed items</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>Delete Note</translation>
    </message>
    <message>
        <source>Delete the note at %1?</source>
        <translation>Delete the note at %1?</translation>
    </message>
</context>
<context>
    <name>NotesExport</name>
    <message>
        <source>Removed items</source>
        <translation>Removed items</translation>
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
    <name>SCourse</name>
    <message>
        <source>In the Captions</source>
        <translation>In the Captions</translation>
    </message>
    <message>
        <source>%1 More Caption Lines</source>
        <translation>and %1 more lines in the captions</translation>
    </message>
</context>
<context>
    <name>WCaptionHit</name>
    <message>
        <source>%1, at %2: %3</source>
        <translation>%1, at %2: %3</translation>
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
    <name>WRate</name>
    <message>
        <source>Playback Rate</source>
        <translation>Playback Rate</translation>
    </message>
</context>
<context>
    <name>WContent</name>
    <message>
        <source>Video lesson</source>
        <translation>Video lesson</translation>
    </message>
    <message>
        <source>Audio lesson</source>
        <translation>Audio lesson</translation>
    </message>
    <message>
        <source>Text page</source>
        <translation>Text page</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Exam</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>%1% watched</source>
        <translation>%1% watched</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
</context>
</TS>
