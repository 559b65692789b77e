/*
 * Defines the circle event and its Clone, which copies every field and gives the copy a string
 * buffer of its own.
 */
#include "shell/events/CircleChangeEvent.h"

wxDEFINE_EVENT(qvEVT_CIRCLE_CHANGE, CircleChangeEvent);
wxIMPLEMENT_DYNAMIC_CLASS(CircleChangeEvent, wxCommandEvent);

CircleChangeEvent::CircleChangeEvent(int id) : wxCommandEvent(qvEVT_CIRCLE_CHANGE, id) {}

wxEvent* CircleChangeEvent::Clone() const {
  CircleChangeEvent* copy = new CircleChangeEvent(*this);
  copy->SetString(GetString().Clone());
  return copy;
}
