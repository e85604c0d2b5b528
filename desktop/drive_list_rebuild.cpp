/*
 * Rebuilds the drive list and the jump list from the service. Both lists are emptied first, and a
 * test connection decides whether drive numbers are probed at all. Each valid client then adds a
 * row, a jump-list task and its worst status level to the outcome. The jump list is committed on
 * both paths, after the no-connection step has run.
 */
#include "desktop/drive_list_rebuild.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

#include "desktop/kalvex_svc_client.h"
#include "desktop/program_language.h"
#include "desktop/status_texts.h"
#include "desktop/termination_request.h"
#include "desktop/translated_text.h"
#include "platform/text/format.h"

namespace kalvex {
namespace {

int32_t DriveStatus(const TSmartItem& item) {
  // A drive's level is the highest of its three figures' levels, and AddDrives keeps the highest
  // over all rows in outcome.Status.
  return std::max({StatusLevel(sk_health, item.Health()),
                   StatusLevel(sk_performance, item.Performance()),
                   StatusLevel(sk_temperature, item.Temperature())});
}

TJumpTask StatusTask(const TSmartItem& item) {
  return TJumpTask{
      Format(TranslatedText("DriveList", QT_TRANSLATE_NOOP("DriveList", "Status of \"%s\"")),
             {item.Caption()}),
      Format("-show%d", {item.Number()}), 0};
}

void AddDrives(TDriveListModel& list, TJumpList& jumpList, const TRebuildSteps& steps,
               TRebuildOutcome& outcome) {
  // Each client may wait for the service; the program's end request ends the list.
  for (int32_t number = 0; number <= kHighestDriveNumber && !TerminationRequested(); ++number) {
    auto item =
        std::make_unique<TSmartItem>(number, steps.Language ? steps.Language() : LoadUILanguage());
    // A client that is not valid gets no row, no task and no share in the status, and the
    // unique_ptr frees it here.
    if (!item->isValid()) continue;
    outcome.Status = std::max(outcome.Status, DriveStatus(*item));
    jumpList.AddTask(StatusTask(*item));
    // The item is moved only after the status and the task have read it, since it is null after
    // the move.
    list.AddDrive(std::move(item));
  }
}

}  // namespace

TRebuildOutcome RebuildDriveList(TDriveListModel& list, TJumpList& jumpList,
                                 const TRebuildSteps& steps) {
  list.Clear();
  jumpList.ClearTasks();
  TRebuildOutcome outcome;
  // The test connection stays held until the function returns, across the whole of AddDrives.
  std::unique_ptr<IKalvexSvc> test = GetCOMService();
  outcome.Connected = test != nullptr;
  if (outcome.Connected) {
    AddDrives(list, jumpList, steps, outcome);
  } else if (steps.NoConnection) {
    steps.NoConnection();
  }
  jumpList.Commit();
  return outcome;
}

}  // namespace kalvex
