#include "app/Configs.h"
#include "app/Win.h"
#include "captions/CaptionSession.h"
#include "captions/MCaption.h"
#include "player/Decoder.h"
#include "view/WFoot.h"
#include "view/WMain.h"
#include "ui/BButton.h"

void Win::CaptionsWire()
{
    captions = new CaptionSession(main->caption, this);
    captions->charset = [] { return CONFS ? CONFS->CaptionCharset() : QString(); };
    captions->sized = [](int size) {
        if (CONFS)
            CONFS->CaptionSize(size);
    };
    captions->clock = [this] { return decoder->Clock(); };
    main->caption->Scale(CONFS ? CONFS->captionSize.load() : int(MCaption::Medium));
    connect(main->foot->captions, &QPushButton::clicked, this, [this] {
        main->Controls(true);
        captions->Menu(main->foot->captions);
    });
    // The button says whether captions show.
    const auto icon = [this] {
        main->foot->captions->SetIcon(captions->Shown() && captions->Track() >= 0 ? QStringLiteral("captions_on")
                                                                                : QStringLiteral("captions"));
    };
    connect(captions, &CaptionSession::Chosen, this, icon);
}
