/*
 * Tfmsmartmon is the borderless main window. It builds a ribbon, a splitter with the drive list
 * above the Overview and Details tabs, and a status bar, then connects the ribbon buttons and the
 * selections to handlers. A rebuild of the drive list selects the first drive. Its selection fills
 * the status panels and the attribute table, which then selects the first attribute and loads that
 * attribute's description. Handlers that may throw run through Guarded, which shows any
 * std::exception in an error box through the replaceable services; tests can supply their own
 * message boxes, dialogs and process starter.
 */
#include "forms/mainform.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <exception>

#include "desktop/drive_list_rebuild.h"
#include "desktop/drive_log_upload.h"
#include "desktop/global_config_main.h"
#include "desktop/help_file.h"
#include "desktop/kalvex_svc_client.h"
#include "desktop/product_constants.h"
#include "desktop/product_website.h"
#include "desktop/program_paths.h"
#include "desktop/settings_service_check.h"
#include "desktop/status_texts.h"
#include "desktop/termination_request.h"
#include "forms/alarm_settings.h"
#include "forms/attribute_details_page.h"
#include "forms/general_settings.h"
#include "forms/main_window_style.h"
#include "forms/mainform_dialogs.h"
#include "forms/status_expander_panel.h"
#include "platform/shell/shell_execute.h"

namespace kalvex {
namespace {

// Pixels the overview scrolls per wheel event, whatever the size of the event's delta.
constexpr int kWheelStep = 10;
// Only marked for translation; ShowDrive translates it in the "MainForm" context when Fill returns
// true.
const char* const kDamageSentence = QT_TRANSLATE_NOOP(
    "MainForm",
    "Some sectors are damaged or not reliable. If the count of reallocated sectors increases you "
    "should replace the device.");

// None once the program is asked to end: it ends as closing does instead of waiting
// for an answer (a box already open is closed on the signal).
void ShowMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
  if (TerminationRequested()) return;
  QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  // Plain text, so exception texts containing "<" are shown as written, not read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Each service left empty gets its default, so a caller passes only the ones it replaces; a test
// that sets only Message still gets the real dialogs.
Tfmsmartmon::TServices WithDefaults(Tfmsmartmon::TServices services) {
  if (!services.Message) services.Message = ShowMessageBox;
  if (!services.Starter) services.Starter = std::make_shared<PosixProcessStarter>();
  if (!services.AlarmSettings) services.AlarmSettings = ShowAlarmSettings;
  if (!services.GeneralSettings) services.GeneralSettings = ShowGeneralSettings;
  if (!services.About) services.About = OpenAboutBox;
  if (!services.OpenHelp) {
    services.OpenHelp = [](const std::string& file, THelpOpened done) {
      OpenHelpWatched(file, std::move(done));
    };
  }
  return services;
}

}  // namespace

Tfmsmartmon::Tfmsmartmon(TServices services, QWidget* parent)
    : TZtBorderlessForm(parent),
      FServices(WithDefaults(std::move(services))),
      FSmartImages(SmartImageNames()),
      FRibbonImages(RibbonImageNames()),
      FPageImages(PageImageNames()),
      FDrives(&FSmartImages),
      FAttributes(&FSmartImages) {
  // The overlay combines the program's picture with the drive images; RefreshDrives chooses its
  // index from the drive status.
  FOverlay = std::make_unique<TOverlayIcon>(
      QImage(QString::fromStdString(DataPath() + "kalvex_app.png")), FSmartImages);
  BuildWindow();
  ConnectCommands();
  // Set before the first refresh below, so FormShow judges the drive count that refresh leaves.
  OnShow = [this](QObject*) { FormShow(); };
  // The first refresh runs in the constructor, before the window is shown.
  Guarded([this] { RefreshDrives(); });
  ApplySkin();
  SetRemoteButton();
  FHelpFile = ProgramHelpFile();
}

Tfmsmartmon::~Tfmsmartmon() {
  // After this, qApp no longer passes events to a window that is being destroyed.
  qApp->removeEventFilter(this);
  FCurrentItem = nullptr;
}

void Tfmsmartmon::BuildWindow() {
  setObjectName("fmsmartmon");
  setFont(PanelFont(12));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  resize(900, 600);
  setMinimumSize(900, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(BuildRibbon(this, FRibbonImages, FRibbon));
  // Stretch 1 gives all spare height to the drive page; the ribbon and status bar keep their own
  // heights.
  column->addWidget(BuildDrivePage(), 1);
  column->addWidget(BuildStatusBar());
}

QWidget* Tfmsmartmon::BuildDrivePage() {
  auto* page_smart = new QSplitter(Qt::Vertical, this);
  page_smart->setObjectName("page_smart");
  page_smart->setHandleWidth(3);
  lv_drives = new QTreeView(page_smart);
  lv_drives->setObjectName("lv_drives");
  lv_drives->setModel(&FDrives);
  SetReportStyle(lv_drives);
  lv_drives->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Column 1 is fixed at 80 pixels, the other columns fit their contents, and the last column
  // stretches.
  lv_drives->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  lv_drives->header()->resizeSection(1, 80);
  lv_drives->header()->setStretchLastSection(true);
  pager_smart = new QTabWidget(page_smart);
  pager_smart->setObjectName("pager_smart");
  pager_smart->setDocumentMode(true);
  pager_smart->addTab(BuildOverviewPage(), FPageImages.Icon(1),
                      QCoreApplication::translate("MainForm", "Overview"));
  page_smartdetails = new TAttributeDetailsPage(&FAttributes, FSmartImages, pager_smart);
  pager_smart->addTab(page_smartdetails, FPageImages.Icon(0),
                      QCoreApplication::translate("MainForm", "Details"));
  page_smart->addWidget(lv_drives);
  page_smart->addWidget(pager_smart);
  // The drive list starts 119 pixels high and the tabs 400; the stretch factor gives the tabs any
  // height gained when the window grows.
  page_smart->setSizes({119, 400});
  page_smart->setStretchFactor(1, 1);
  // A splitter's handle 0 is never shown; handle 1 lies between the drive list and the tabs.
  page_smart->handle(1)->setObjectName("AdvSplitter1");
  return page_smart;
}

QWidget* Tfmsmartmon::BuildStatusBar() {
  stb_search = new QStatusBar(this);
  stb_search->setObjectName("stb_search");
  stb_search->setFixedHeight(21);
  stb_search->setSizeGripEnabled(false);
  stb_search->setStyleSheet(
      "QStatusBar { background: #f6f5f4; border-top: 1px solid #d8d7d5; }"
      "QStatusBar::item { border: none; }");
  // The first panel is fixed at 200 pixels; the second takes the remaining width.
  auto* first = new QLabel(stb_search);
  first->setFixedWidth(200);
  stb_search->addWidget(first);
  stb_search->addWidget(new QLabel(stb_search), 1);
  return stb_search;
}

QWidget* Tfmsmartmon::BuildOverviewPage() {
  auto* page = new QWidget(pager_smart);
  page->setObjectName("page_smartoverview");
  AdvScrollBox1 = new QScrollArea(page);
  AdvScrollBox1->setObjectName("AdvScrollBox1");
  AdvScrollBox1->setWidgetResizable(true);
  AdvScrollBox1->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(AdvScrollBox1);
  content->setObjectName("AdvScrollBox1_content");
  auto* panels = new QVBoxLayout(content);
  panels->setContentsMargins(8, 8, 8, 8);
  panels->setSpacing(8);
  pn_health = new TStatusExpanderPanel(QCoreApplication::translate("MainForm", "Health"),
                                       "pn_health", "pn_healthtop", "health", "lb_statushealth",
                                       "lb_healthdetails", "panel_health_66", content);
  pn_performance = new TStatusExpanderPanel(QCoreApplication::translate("MainForm", "Performance"),
                                            "pn_performance", "pn_performancetop", "performance",
                                            "lb_statusperformance", "lb_performancedetails",
                                            "panel_performance_66", content);
  pn_temp = new TStatusExpanderPanel(QCoreApplication::translate("MainForm", "Temperature"),
                                     "pn_temp", "pn_temperaturetop", "temp", "lb_statustemperature",
                                     "lb_temperaturedetails", "panel_temperature_66", content);
  for (TStatusExpanderPanel* panel : {pn_health, pn_performance, pn_temp}) {
    panels->addWidget(panel);
  }
  // The trailing stretch keeps the panels at the top when they are collapsed.
  panels->addStretch();
  AdvScrollBox1->setWidget(content);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(AdvScrollBox1);
  return page;
}

void Tfmsmartmon::ConnectCommands() {
  const TRibbonParts& r = FRibbon;
  connect(r.btn_smart, &QToolButton::clicked, this,
          [this] { Guarded([this] { RefreshDrives(); }); });
  // Tab 0 is Overview and tab 1 is Details, following the addTab order in BuildDrivePage.
  connect(r.btn_overview, &QToolButton::clicked, this, [this] { pager_smart->setCurrentIndex(0); });
  connect(r.AdvToolBarButton8, &QToolButton::clicked, this,
          [this] { pager_smart->setCurrentIndex(1); });
  connect(r.btn_alarms, &QToolButton::clicked, this, [this] { Guarded(FServices.AlarmSettings); });
  connect(r.btn_settings, &QToolButton::clicked, this, [this] {
    // The remote button is re-read in its own Guarded, so it reflects the service even when the
    // settings dialog threw.
    Guarded(FServices.GeneralSettings);
    Guarded([this] { SetRemoteButton(); });
  });
  connect(r.btn_remote, &QToolButton::clicked, this, [this] { btn_remoteClick(); });
  connect(r.AdvToolBarButton5, &QToolButton::clicked, this, [this] { ShowHelp(); });
  connect(r.AdvToolBarButton4, &QToolButton::clicked, this,
          [this] { OpenProductWebsite(*FServices.Starter); });
  connect(r.cmd_About, &QToolButton::clicked, this, [this] { Guarded(FServices.About); });
  connect(r.btn_close, &QToolButton::clicked, this, &QWidget::close);
  connect(r.btn_minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
  // The maximise button acts like a double click on the title area.
  connect(r.btn_maximize, &QToolButton::clicked, this, [this] { PerformDoubleClickHeader(); });
  // Connected after setModel, because setModel replaces the view's selection model.
  connect(lv_drives->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { Guarded([this] { lv_drivesSelectItem(); }); });
  connect(page_smartdetails->List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { AttributeSelected(); });
}

void Tfmsmartmon::AttributeSelected() {
  // Outside ShowDrive's first selection, a failure is reported like in any other handler.
  if (!FSelectingFirstAttribute) {
    Guarded([this] { lv_smartItemSelectionChanged(); });
    return;
  }
  // While ShowDrive selects the first attribute, an exception from loading its description is
  // swallowed. Showing the drive then continues, with no error box.
  try {
    lv_smartItemSelectionChanged();
  } catch (const std::exception&) {  // showing a drive ignores it; the rows stay
  }
}

// An empty handler is skipped. Only std::exception is caught; other exceptions travel on to the
// caller.
void Tfmsmartmon::Guarded(const std::function<void()>& handler) {
  try {
    if (handler) handler();
  } catch (const std::exception& error) {
    FServices.Message(QString::fromStdString(error.what()),
                      QString::fromStdString(GetProductTitle()), QMessageBox::Critical);
  }
}

void Tfmsmartmon::FormShow() {
  // With no drives, showing the window reports the error and ends the program with exit code 0.
  if (FDrives.rowCount() > 0) return;
  FServices.Message(
      QCoreApplication::translate("MainForm", "No S.M.A.R.T capable drives were found!"),
      QCoreApplication::translate("MainForm", "Error"), QMessageBox::Critical);
  // Posted, so it also ends an event loop that starts only after this first showing.
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void Tfmsmartmon::ClearDriveList() {
  // FCurrentItem came from FDrives' rows, so it is cleared before they go.
  FCurrentItem = nullptr;
  FDrives.Clear();
}

void Tfmsmartmon::RefreshDrives() {
  if (FRebuilding) return;  // the clients' waits let a second Refresh arrive
  {
    // The guard resets FRebuilding even when RebuildDriveList throws, so one failed rebuild does
    // not block every later refresh.
    struct TRebuilding {
      bool& flag;
      explicit TRebuilding(bool& f) : flag(f) { flag = true; }
      ~TRebuilding() { flag = false; }
    } rebuilding(FRebuilding);
    ClearDriveList();
    // A rebuild that throws leaves the status at 0.
    FStatus = 0;
    TRebuildSteps steps;
    steps.NoConnection = [this] {
      FServices.Message(QString::fromStdString(ServiceUnreachableText()),
                        QCoreApplication::translate("MainForm", "Error"), QMessageBox::Critical);
    };
    FStatus = RebuildDriveList(FDrives, FJumpList, steps).Status;
  }
  // Runs after the guard has ended, so the selection made by SelectFirstDrive is handled with
  // FRebuilding false; lv_drivesSelectItem ignores selections while it is true.
  FOverlay->SetOverlayIndex(FStatus);
  setWindowIcon(QIcon(QPixmap::fromImage(FOverlay->Image())));
  SelectFirstDrive();
}

void Tfmsmartmon::SelectFirstDrive() {
  if (FDrives.rowCount() == 0) return;
  const QModelIndex first = FDrives.index(0, 0);
  lv_drives->selectionModel()->clearSelection();  // a row picked during the rebuild was not shown
  // Because the selection was just cleared, this always emits selectionChanged, even when row 0
  // was selected before, so the drive is shown.
  lv_drives->selectionModel()->setCurrentIndex(
      first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lv_drives->scrollTo(first);
}

void Tfmsmartmon::lv_drivesSelectItem() {
  // Selections made during a rebuild are ignored; SelectFirstDrive shows a drive afterwards.
  if (FRebuilding) return;
  const QModelIndexList rows = lv_drives->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  TSmartItem* item = FDrives.Item(rows.first().row());
  if (item != nullptr) ShowDrive(item);
}

void Tfmsmartmon::ShowDrive(TSmartItem* item) {
  // Everything is reset before the checks, so an invalid drive or a failed update leaves empty
  // details and a null FCurrentItem.
  FCurrentItem = nullptr;
  FAttributes.Reset();
  page_smartdetails->ResetColumns();
  page_smartdetails->Description()->clear();
  // The service is checked for null before UpdateData is called on the item.
  if (item == nullptr || !item->isValid() || item->COMService() == nullptr || !item->UpdateData()) {
    return;
  }
  FCurrentItem = item;
  RequestLogUpload(*item->COMService(), GlobalConfig().SubmitLog());
  SetStatusPanel(pn_performance, sk_performance, item->Performance());
  SetStatusPanel(pn_health, sk_health, item->Health());
  SetStatusPanel(pn_temp, sk_temperature, item->Temperature());
  // Must follow SetStatusPanel for pn_health: a true result appends the damage sentence, on a new
  // line, to the details text set just above.
  if (FAttributes.Fill(*item->COMService(), item->Temperature())) {
    QLabel* details = pn_health->DetailsLabel();
    details->setText(details->text() + "\r\n" +
                     QCoreApplication::translate("MainForm", kDamageSentence));
  }
  QTreeView* list = page_smartdetails->List();
  // The sort is applied before the first row is picked.
  list->sortByColumn(ac_id, Qt::AscendingOrder);
  if (FAttributes.rowCount() > 0) {
    // The flag makes AttributeSelected swallow description errors for this one selection only.
    FSelectingFirstAttribute = true;
    list->selectionModel()->setCurrentIndex(
        FAttributes.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FSelectingFirstAttribute = false;
  }
  // Each newly shown drive opens on Overview with every panel collapsed.
  pager_smart->setCurrentIndex(0);
  CollapsePanels();
}

void Tfmsmartmon::CollapsePanels() {
  for (TStatusExpanderPanel* panel : {pn_health, pn_performance, pn_temp}) {
    panel->SetExpanded(false);
  }
}

void Tfmsmartmon::SetStatusPanel(TStatusExpanderPanel* panel, int kind, double value) {
  panel->ShowStatus(PanelStatus(kind, value));
}

void Tfmsmartmon::lv_smartItemSelectionChanged() {
  const QModelIndexList rows = page_smartdetails->List()->selectionModel()->selectedRows();
  // With no row, no shown drive or no service, the previous description stays as it is.
  if (rows.isEmpty() || FCurrentItem == nullptr || FCurrentItem->COMService() == nullptr) return;
  // The attribute is found by the tag stored in the row, not by row position, so the lookup still
  // works after sorting.
  const int32_t tag = rows.first().data(TAttributeTableModel::TagRole).toInt();
  std::string description;
  OleCheck(FCurrentItem->COMService()->GetAttributeInformation(tag, 9, description));
  page_smartdetails->Description()->setText(QString::fromStdString(description));
  page_smartdetails->List()->viewport()->update();
}

void Tfmsmartmon::ApplySkin() {
  setWindowTitle(QString::fromStdString(GetProductTitle() + " PRO"));
  const QString header = QString::fromStdString(DataPath() + "header_pro.png");
  // Without the header picture, the ribbon keeps its default image; the header fill below is set
  // in either case.
  if (QFile::exists(header)) {
    FRibbon.img_header->setPixmap(QPixmap(header));
    // The label is resized to the picture's size so the picture shows whole.
    FRibbon.img_header->resize(FRibbon.img_header->pixmap().size());
  }
  FRibbon.pn_header->SetFill(kHeaderColor, kHeaderColorTo, kHeaderColorTo, kHeaderColor);
  update();
}

void Tfmsmartmon::SetRemoteButton() {
  // The button shows the state the configuration reports, not the user's last click.
  FRibbon.btn_remote->setChecked(GlobalConfig().RemoteActive());
}

void Tfmsmartmon::btn_remoteClick() {
  Guarded([this] { SwitchRemoteMonitor(FRibbon.btn_remote->isChecked()); });
  // Last in every case, also after a refusal: the button shows what the service reports.
  Guarded([this] { SetRemoteButton(); });
}

void Tfmsmartmon::SwitchRemoteMonitor(bool down) {
  // Asks for the new state, then reads it back. If it is still off after an "on" request, the user
  // is told and the general settings open so a password can be set.
  GlobalConfig().SetRemoteActive(down);
  if (down && !GlobalConfig().RemoteActive()) {
    FServices.Message(
        QCoreApplication::translate(
            "MainForm",
            "Remote Monitor could not be activated. Make sure you\u00b4ve set a password."),
        QCoreApplication::translate("MainForm", "Information"), QMessageBox::Information);
    FServices.GeneralSettings();
  } else if (down) {
    ShellOpen("http://localhost:" + std::to_string(GlobalConfig().Port()), *FServices.Starter);
  }
}

void Tfmsmartmon::ShowHelp() {
  // The QPointer becomes null if the window is deleted before the help callback runs.
  const QPointer<Tfmsmartmon> window(this);
  FServices.OpenHelp(FHelpFile, [window, file = FHelpFile](bool opened) {
    // Nothing is reported when help opened or when the window is gone.
    if (opened || !window) return;
    window->FServices.Message(QString::fromStdString(HelpNotOpenedText(file)),
                              QCoreApplication::translate("MainForm", "Help"),
                              QMessageBox::Warning);
  });
}

bool Tfmsmartmon::eventFilter(QObject* watched, QEvent* event) {
  if (TZtBorderlessForm::eventFilter(watched, event)) return true;  // the sizing border first
  if (event->type() == QEvent::Wheel) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A wheel the control under the mouse leaves alone travels up to its parents: count it once.
    const bool seen = wheel == FLastWheel && wheel->timestamp() == FLastWheelTime;
    // Only wheel events over this window's own widgets scroll the overview, and each event only
    // once.
    if (widget != nullptr && widget->window() == this && !seen) {
      FLastWheel = wheel;
      FLastWheelTime = wheel->timestamp();
      const int delta = wheel->angleDelta().y();
      QScrollBar* bar = AdvScrollBox1->verticalScrollBar();
      // A negative delta, the wheel turned toward the user, scrolls down: -120 adds 10 to the
      // bar's value, and +120 subtracts 10.
      if (delta != 0) bar->setValue(bar->value() + (delta < 0 ? kWheelStep : -kWheelStep));
    }
    return false;  // the wheel still reaches the control under the mouse
  }
  const bool header = watched == FRibbon.pn_header || watched == FRibbon.img_header;
  // A left press on the header panel or picture starts moving the window. It is consumed so the
  // header widgets do not also handle it.
  if (header && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    PerformMoveForm();
    return true;
  }
  return false;
}

}  // namespace kalvex
