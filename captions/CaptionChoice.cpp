/*
 * Moves a lesson's caption choice between the struct and its row in Store::CaptionChoices, field
 * by field in both directions.
 */
#include "captions/CaptionChoice.h"

#include "store/CaptionChoices.h"

CaptionChoice CaptionChoice::Load(const QByteArray &lid, const QByteArray &cid)
{
    CaptionChoice choice;
    if (const auto row = Store::CaptionChoices::Get(lid, cid)) {
        choice.shown = row->shown;
        choice.language = row->language;
        // Set only when a row was found, so the caller can tell a stored choice from the defaults.
        choice.stored = true;
    }
    return choice;
}

bool CaptionChoice::Save(const QByteArray &lid, const QByteArray &cid, const CaptionChoice &choice)
{
    return Store::CaptionChoices::Put(lid, cid, {choice.shown, choice.language});
}
