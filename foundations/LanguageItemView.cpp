/*
 * Fills a language row from a list entry, switches its marker sprite and text colour between two
 * looks, and passes a press on to whatever handler onClick holds. Widget references are resolved
 * at each use and a missing one skips just that widget, so a partly wired row still works. The
 * button variant uses the same marker and takes its flag and text from another row.
 */
#include "foundations/LanguageItemView.h"

#include "platform/core/GameObject.h"

void LanguageItemView::Init(const LanguageItem& langItem) {
  if (engine::AtlasImage* image = flag.get()) image->SetSpriteName(langItem.flag);
  if (engine::Text* text = languageText.text.get()) text->text = langItem.native;
  // The controller matches rows by this name and reports it as the choice when the row is picked.
  systemLanguageString = langItem.system;
}

void LanguageItemView::Activate(bool active) {
  if (active)
    SetActiveView();
  else
    SetInactiveView();
}

void LanguageItemView::SetActiveView() {
  SetMarker(marker.activeSpriteName);
  if (engine::Text* text = languageText.text.get()) text->SetColor(languageText.activeColor);
}

void LanguageItemView::SetInactiveView() {
  SetMarker(marker.inactiveSpriteName);
  if (engine::Text* text = languageText.text.get()) text->SetColor(languageText.inactiveColor);
}

void LanguageItemView::SendClick() {
  // A copy: the handler may replace the row's handler while it runs.
  if (auto handler = onClick) handler(this);
}

void LanguageItemView::SetMarker(const std::string& spriteName) {
  if (engine::AtlasImage* image = marker.image.get()) image->SetSpriteName(spriteName);
}

void LanguageItemView::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(flag);
  map.Remap(languageText.text);
  map.Remap(marker.image);
}

// Flag and text are copied independently of each other; systemLanguageString, the colours and the
// marker stay the button's own.
void ActiveLanguageItemView::CopyParams(const LanguageItemView& otherView) {
  engine::AtlasImage* mine = flag.get();
  engine::AtlasImage* theirs = otherView.flag.get();
  if (mine != nullptr && theirs != nullptr) mine->SetSpriteName(theirs->spriteName());
  engine::Text* text = languageText.text.get();
  engine::Text* otherText = otherView.languageText.text.get();
  if (text != nullptr && otherText != nullptr) text->text = otherText->text;
}

void ActiveLanguageItemView::ActivateMarker() { SetMarker(marker.activeSpriteName); }

void ActiveLanguageItemView::DeactivateMarker() { SetMarker(marker.inactiveSpriteName); }
