#pragma once

class QLabel;
class QUrl;

// Links in course texts (descriptions, text pages, questions) come from the publisher's
// documents. Only web addresses leave the program, and only for the system browser: a
// "file:", "javascript:" or relative link opens nothing, and nothing is followed inside
// the program's own views.
namespace Links {

// Opens an http or https address in the system browser; true when it did.
bool Open(const QUrl &url);

// Lets the links of a rich-text label open through Open when clicked.
void Route(QLabel *label);

}
