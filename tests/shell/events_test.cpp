/*
 * Checks the program's own event classes on the way an event travels: built, filled, cloned,
 * queued and handed to a handler. The toolkit clones an event to carry it past its poster's
 * lifetime, so the first tests compare each clone with its source. The later ones make the classes
 * by name, dispatch them through a static event table, and post them from a worker thread to be
 * handled on the main one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "shell/events/CPEvent.h"
#include "shell/events/CircleChangeEvent.h"
#include "shell/events/ScrollBarEvent.h"
#include "shell/events/qvCommonEvent.h"
#include "shell/events/qvStitchEvent.h"
#include "shell/events/wxCPOperateEvent.h"
#include "shell/events/wxImageZoomEvent.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

// Clone returns a new object that the caller owns, here passed straight to the unique_ptr. The
// static_cast checks nothing: a class that merely inherited wxCommandEvent's Clone would hand back
// a plain wxCommandEvent, so each event class needs its own override.
template <typename E>
std::unique_ptr<E> CloneOf(const E& event) {
  return std::unique_ptr<E>(static_cast<E*>(event.Clone()));
}

TEST(Events, CommonEventDefaultsAndCloneKeepEveryFieldWithOwnStrings) {
  qvCommonEvent fresh;
  EXPECT_EQ(fresh.GetCode(), qvEVENT_DEFAULT);
  EXPECT_EQ(fresh.GetValue(), 0);
  EXPECT_EQ(fresh.GetPayload(), nullptr);
  EXPECT_EQ(fresh.GetRealValue(), 0.0);
  EXPECT_EQ(fresh.GetEventType(), qvEVT_COMMON);

  int payload = 0;
  // The values set from here on differ from the defaults above, so a field the copy forgot shows
  // up as its default.
  qvCommonEvent e(qvEVENT_PROGRESS, 17);
  e.SetPayload(&payload);
  e.SetValue(3);
  e.SetRealValue(42.5);
  e.SetString(wxString::FromUTF8("/photos/Straße.jpg"));
  auto copy = CloneOf(e);
  EXPECT_EQ(copy->GetEventType(), qvEVT_COMMON);
  EXPECT_EQ(copy->GetId(), 17);
  EXPECT_EQ(copy->GetCode(), qvEVENT_PROGRESS);
  EXPECT_EQ(copy->GetValue(), 3);
  // The payload travels as a bare address: the clone points at the same int, which therefore has
  // to stay alive until the handler has run.
  EXPECT_EQ(copy->GetPayload(), &payload);
  EXPECT_EQ(copy->GetRealValue(), 42.5);
  EXPECT_EQ(copy->GetString(), e.GetString());
  // A deep copy: the clone travels to another thread while the poster's string dies.
  EXPECT_NE(copy->GetString().wx_str(), e.GetString().wx_str());
}

TEST(Events, CircleChangeDefaultsAndCloneKeepAllFiveFields) {
  CircleChangeEvent fresh;
  EXPECT_EQ(fresh.GetCenterX(), 0.0);
  EXPECT_EQ(fresh.GetCenterY(), 0.0);
  EXPECT_EQ(fresh.GetRadius(), 0.0);
  EXPECT_TRUE(fresh.IsValid());
  EXPECT_EQ(fresh.GetImageType(), 7);

  CircleChangeEvent e(2750);
  e.SetCircle(100.5, 200.25, 90.0);
  // A fresh event is valid and has image type 7, so false and 2 tell a copied field from a default
  // one.
  e.SetValid(false);
  e.SetImageType(2);
  auto copy = CloneOf(e);
  EXPECT_EQ(copy->GetId(), 2750);
  EXPECT_EQ(copy->GetCenterX(), 100.5);
  EXPECT_EQ(copy->GetCenterY(), 200.25);
  EXPECT_EQ(copy->GetRadius(), 90.0);
  EXPECT_FALSE(copy->IsValid());
  EXPECT_EQ(copy->GetImageType(), 2);
}

TEST(Events, StitchEventPresetsAndDeepCopiedText) {
  qvStitchEvent e;
  EXPECT_EQ(e.GetDoneKind(), 0);
  EXPECT_EQ(e.GetPanoType(), 0);
  // These two do not start at zero: a receiver reads 1000 and 100 when the poster sets neither.
  EXPECT_EQ(e.GetInt1(), 1000);
  EXPECT_EQ(e.GetInt2(), 100);
  e.SetDoneKind(1);
  e.SetPanoType(2);
  e.SetText("saved");
  auto copy = CloneOf(e);
  EXPECT_EQ(copy->GetDoneKind(), 1);
  EXPECT_EQ(copy->GetPanoType(), 2);
  EXPECT_EQ(copy->GetText(), "saved");
  EXPECT_NE(copy->GetText().wx_str(), e.GetText().wx_str());
}

// The arguments decide the mode: a position alone is a new point, an int alone a selected one,
// both together a moved one. The right click has the same shape as the move, with its mode
// constant where the move has the point number.
TEST(Events, ControlPointEventConstructorsGiveTheirModes) {
  wxObject canvas;
  struct Case {
    const char* name;
    CPEvent event;
    int mode;
  } cases[] = {
      {"default", CPEvent(), CPEVENT_NONE},
      {"new point", CPEvent(&canvas, wxRealPoint(1.5, 2.5)), CPEVENT_NEW_POINT},
      {"selected", CPEvent(&canvas, 4), CPEVENT_POINT_SELECTED},
      {"moved", CPEvent(&canvas, 4, wxRealPoint(1.5, 2.5)), CPEVENT_POINT_MOVED},
      {"region", CPEvent(&canvas, wxRect(1, 2, 3, 4)), CPEVENT_REGION_SELECTED},
      {"right click", CPEvent(&canvas, CPEVENT_RIGHT_CLICK, wxRealPoint(1.5, 2.5)),
       CPEVENT_RIGHT_CLICK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto copy = CloneOf(c.event);
    EXPECT_EQ(copy->GetMode(), c.mode);
    EXPECT_EQ(copy->GetId(), 0);
    if (c.mode != CPEVENT_NONE) {
      // The clone keeps the sender's address, not a copy, so the sender must outlive the queued
      // event. The default event is left out because it was given no sender.
      EXPECT_EQ(copy->GetEventObject(), &canvas);
    }
  }
  CPEvent moved(&canvas, 4, wxRealPoint(1.5, 2.5));
  EXPECT_EQ(moved.GetPointNr(), 4);
  EXPECT_EQ(moved.GetPoint(), wxRealPoint(1.5, 2.5));
  EXPECT_EQ(CPEvent(&canvas, wxRect(1, 2, 3, 4)).GetRegion(), wxRect(1, 2, 3, 4));
}

TEST(Events, SmallPanelEventsCloneTheirFields) {
  wxImageZoomEvent zoom(nullptr, 5, 0.25);
  EXPECT_EQ(CloneOf(zoom)->GetScale(), 0.25);
  EXPECT_EQ(CloneOf(zoom)->GetId(), 5);

  ScrollBarEvent scroll(3);
  // Each pair below holds two different values, so a copy that swaps width with height or one
  // direction with the other fails.
  scroll.SetScaledSize(800, 600);
  scroll.SetOffset(-10, 20);
  scroll.SetNeeded(true, false);
  auto s = CloneOf(scroll);
  EXPECT_EQ(s->GetScaledWidth(), 800);
  EXPECT_EQ(s->GetScaledHeight(), 600);
  EXPECT_EQ(s->GetOffsetX(), -10);
  EXPECT_EQ(s->GetOffsetY(), 20);
  EXPECT_TRUE(s->IsHorizontalNeeded());
  EXPECT_FALSE(s->IsVerticalNeeded());

  wxThumbOperateEvent thumb(2725, THUMB_OP_ROTATE_CW);
  thumb.SetString("/a/b.jpg");
  auto t = CloneOf(thumb);
  EXPECT_EQ(t->GetOperation(), THUMB_OP_ROTATE_CW);
  EXPECT_EQ(t->GetId(), 2725);
  EXPECT_EQ(t->GetString(), "/a/b.jpg");

  wxCPOperateEvent fresh;
  EXPECT_EQ(fresh.GetControlPoint(), ZerivBase::ControlPoint());
  // A default control point is not all zeros: autoMatched starts at 1.
  EXPECT_EQ(fresh.GetControlPoint().autoMatched, 1);
  EXPECT_EQ(fresh.GetFlag(), 0);
  wxCPOperateEvent cp;
  cp.SetControlPoint(ZerivBase::ControlPoint(1, 2.5, 3.5, 4, 5.5, 6.5));
  cp.SetFlag(1);
  auto c = CloneOf(cp);
  EXPECT_EQ(c->GetControlPoint(), cp.GetControlPoint());
  EXPECT_EQ(c->GetFlag(), 1);
}

// wxCreateDynamicObject looks the name up in the toolkit's class table and returns null when it is
// missing or the class cannot be made without arguments. Each event class thus needs its run-time
// type registration and a default constructor.
TEST(Events, EveryClassIsKnownToTheRunTimeTypeSystemByName) {
  for (const char* name : {"qvCommonEvent", "qvStitchEvent", "CPEvent", "CircleChangeEvent",
                           "wxImageZoomEvent", "ScrollBarEvent", "wxThumbOperateEvent",
                           "wxCPOperateEvent"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<wxObject> object(wxCreateDynamicObject(name));
    // Fatal, because the next check dereferences the object; the names after a failing one are
    // then not tried.
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(wxCLASSINFO(wxCommandEvent)));
  }
  std::unique_ptr<wxObject> common(wxCreateDynamicObject("qvCommonEvent"));
  EXPECT_EQ(static_cast<qvCommonEvent*>(common.get())->GetCode(), qvEVENT_DEFAULT);
}

// A receiver with a static table, as the program's windows have.
class TableSink : public wxEvtHandler {
 public:
  std::vector<int> circleIds;
  std::vector<int> commonIds;

 private:
  // The handlers can stay private because the event table that names them is itself a member of
  // the class.
  void OnCircle(CircleChangeEvent& e) { circleIds.push_back(e.GetId()); }
  void OnCommon(qvCommonEvent& e) { commonIds.push_back(e.GetId()); }
  wxDECLARE_EVENT_TABLE();
};

// The circle entry takes no id and so receives every circle event; the common entry names 2754 and
// lets other ids pass.
wxBEGIN_EVENT_TABLE(TableSink, wxEvtHandler)
  EVT_CIRCLE_CHANGE(TableSink::OnCircle)
  EVT_QV_COMMON(2754, TableSink::OnCommon)
wxEND_EVENT_TABLE()

TEST(Events, CircleHandlersTakeEveryIdWhileOtherBindingsMatchTheirOwn) {
  app_test::EnsureWx();
  TableSink sink;
  for (int id : {0, 2750, -1}) {
    CircleChangeEvent circle(id);
    // ProcessEvent calls the handler before it returns, so this test needs no event pump.
    sink.ProcessEvent(circle);
  }
  for (int id : {2754, 2753}) {
    qvCommonEvent common(qvEVENT_LENS_TYPE, id);
    sink.ProcessEvent(common);
  }
  EXPECT_EQ(sink.circleIds, (std::vector<int>{0, 2750, -1}));
  EXPECT_EQ(sink.commonIds, (std::vector<int>{2754}));
}

TEST(Events, EventsQueuedFromAWorkerThreadAreHandledOnTheMainThread) {
  // Queued events are delivered through the application object, so it must exist before the worker
  // posts.
  app_test::EnsureWx();
  wxEvtHandler sink;
  std::vector<std::thread::id> handledOn;
  std::vector<wxString> paths;
  sink.Bind(qvEVT_COMMON, [&](qvCommonEvent& e) {
    handledOn.push_back(std::this_thread::get_id());
    paths.push_back(e.GetString());
  });
  std::thread worker([&sink] {
    for (int i = 0; i < 3; ++i) {
      qvCommonEvent e(qvEVENT_OPEN_FOLDER);
      e.SetString(wxString::Format("/out/%d", i));
      // The queue takes ownership of the clone. The local event dies at the end of each round, so
      // queuing its own address would leave a dangling pointer.
      wxQueueEvent(&sink, e.Clone());
    }
  });
  // After the join all three events are waiting, and the worker can no longer touch the sink. The
  // vectors are filled on this thread alone, so they need no lock.
  worker.join();
  EXPECT_TRUE(handledOn.empty());  // nothing runs on the worker
  ASSERT_TRUE(app_test::PumpUntil([&] { return handledOn.size() == 3; }));
  for (std::thread::id id : handledOn) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(paths, (std::vector<wxString>{"/out/0", "/out/1", "/out/2"}));
}

}  // namespace
