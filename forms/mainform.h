#pragma once
// Tfmsmartmon: the program's main window. The drive list of the service's drives,
// three status panels and the attribute table of the drive shown, and the ribbon
// of commands. The list changes only at creation and on Refresh.

#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <functional>
#include <memory>

#include "desktop/attribute_table_model.h"
#include "desktop/drive_list_model.h"
#include "desktop/help_file.h"
#include "desktop/image_list.h"
#include "desktop/jump_list.h"
#include "desktop/overlay_icon.h"
#include "forms/borderless_form.h"
#include "forms/mainform_ribbon.h"
#include "platform/system/process_start.h"

namespace kalvex {

class TAttributeDetailsPage;
class TStatusExpanderPanel;

class Tfmsmartmon : public TZtBorderlessForm {
  Q_OBJECT

 public:
  // Shows one message box: text, caption and icon (tests record instead).
  using TMessageSink =
      std::function<void(const QString& text, const QString& caption, QMessageBox::Icon icon)>;
  // The settings dialogs the Options buttons open.
  using TDialog = std::function<void()>;
  // Opens the help file; reports later whether it was shown.
  using THelpOpener = std::function<void(const std::string& helpFile, THelpOpened done)>;

  struct TServices {
    TMessageSink Message;                     // default: a modal QMessageBox
    std::shared_ptr<ProcessStarter> Starter;  // default: PosixProcessStarter
    TDialog AlarmSettings;                    // default: ShowAlarmSettings
    TDialog GeneralSettings;                  // default: ShowGeneralSettings
    TDialog About;                            // default: the About box
    THelpOpener OpenHelp;                     // default: OpenHelpWatched
  };

  // Builds the window and runs its creation: the drive list is filled and its first
  // drive shown, the look applied, the Remote Monitor button set, the help file chosen.
  explicit Tfmsmartmon(TServices services = {}, QWidget* parent = nullptr);
  ~Tfmsmartmon() override;

  // The drive shown in the panels and the attribute table; none until one is shown.
  TSmartItem* CurrentItem() const { return FCurrentItem; }
  // The highest status level of the latest rebuild.
  int32_t Status() const { return FStatus; }
  const TJumpList& JumpList() const { return FJumpList; }
  const TOverlayIcon& OverlayIcon() const { return *FOverlay; }
  const std::string& HelpFile() const { return FHelpFile; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildDrivePage();
  QWidget* BuildOverviewPage();
  QWidget* BuildStatusBar();
  void ConnectCommands();
  void FormShow();
  void RefreshDrives();
  // Row 0 selected, focused and in view; its selection shows the drive.
  void SelectFirstDrive();
  void ClearDriveList();
  void ShowDrive(TSmartItem* item);
  void SetStatusPanel(TStatusExpanderPanel* panel, int kind, double value);
  void ApplySkin();
  void SetRemoteButton();
  void btn_remoteClick();
  void SwitchRemoteMonitor(bool down);
  // Opens the help file; says so when it cannot be opened.
  void ShowHelp();
  void lv_drivesSelectItem();
  void lv_smartItemSelectionChanged();
  // The selection handler; an error while ShowDrive selects the first row is ignored.
  void AttributeSelected();
  void CollapsePanels();
  // Runs an event handler; an error that escapes it is reported in a message box.
  void Guarded(const std::function<void()>& handler);

  TServices FServices;
  TImageList FSmartImages;
  TImageList FRibbonImages;
  TImageList FPageImages;
  TDriveListModel FDrives;
  TAttributeTableModel FAttributes;
  TJumpList FJumpList;
  std::unique_ptr<TOverlayIcon> FOverlay;
  TSmartItem* FCurrentItem = nullptr;
  int32_t FStatus = 0;
  bool FRebuilding = false;
  bool FSelectingFirstAttribute = false;
  std::string FHelpFile;
  const QEvent* FLastWheel = nullptr;
  quint64 FLastWheelTime = 0;

  TRibbonParts FRibbon;
  QStatusBar* stb_search = nullptr;
  QTreeView* lv_drives = nullptr;
  QTabWidget* pager_smart = nullptr;
  QScrollArea* AdvScrollBox1 = nullptr;
  TStatusExpanderPanel* pn_health = nullptr;
  TStatusExpanderPanel* pn_performance = nullptr;
  TStatusExpanderPanel* pn_temp = nullptr;
  TAttributeDetailsPage* page_smartdetails = nullptr;
};

}  // namespace kalvex
