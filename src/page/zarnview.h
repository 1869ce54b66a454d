#pragma once
// One debug page: a network endpoint in one of three modes with its receive
// and send areas. Member functions are defined by subject:
//   view.cpp        controls, exchange, initialisation, layout, teardown
//   connection.cpp  opening and closing the endpoint, socket states
//   receive.cpp     received blocks, clearing (the area itself: recvarea.*)
//   hexkeys.cpp     hex toggles and key handling
//   send.cpp        the send step, interval sending
//   params.cpp      page parameters and new-page defaults
//   reply.cpp       reply rules and the send list (its sequence: model/sendsequencer.*)
//   clients.cpp     several clients of a TcpServer, datagram senders

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QHash>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/settings.h"
#include "platform/critsec.h"
#include "page/model/page.h"
#include "page/model/replyengine.h"
#include "page/model/pageevents.h"
#include "page/model/sendsequencer.h"
#include "platform/winmsg.h"
#include "net/sockevents.h"
#include "reply/replyrules.h"

class CChildFrame;
class CRecvArea;
class CVelkSocket;
class CIPAddressCtrl;
class COverviewModel;
class CPageHost;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QPushButton;
class QLabel;
class QTimer;
class CSendListPane;
class CPageLog;
class CFindBar;
class QMenu;


// Control ids of the page.
enum : int {
  IDC_RECV = 1000, IDC_SEND = 1001, IDC_WORKTYPE = 1003, IDC_LOCALPORT = 1004, IDC_REMOTEPORT = 1005,
  IDC_REMOTEIP = 1006, IDC_CONNECT = 1007, IDC_HEXDISPLAY = 1008, IDC_AUTOCLEAR = 1009,
  IDC_CLEARRECV = 1010, IDC_HEXSEND = 1011, IDC_CLEARSEND = 1012, IDC_INTERVAL = 1013, IDC_CRC = 1014,
  IDC_INTERVALVALUE = 1015, IDC_SENDBTN = 1016, IDC_CURLINE = 1017, IDC_AUTORECONNECT = 1037,
  IDC_CODEPAGE = 1038,
  IDC_REPLYRULES = 1050, IDC_SENDLIST = 1051, IDC_SENDLISTPANE = 1052,
  IDC_MAXCLIENTS = 1061, IDC_SHOWSRC = 1062, IDC_REPLYSRC = 1063, IDC_SENDTO = 1065,
  IDC_LOG = 1040, IDC_LOGFILE = 1041, IDC_FINDTEXT = 1042, IDC_FINDHEX = 1043, IDC_FINDPREV = 1044,
  IDC_FINDNEXT = 1045, IDC_FINDCLOSE = 1046,
};

class CZarnView : public QWidget {
  Q_OBJECT
 public:
  // `host` is the window (or run) the page reports to, for the page's
  // life; null: the page skips what needs it.
  CZarnView(CChildFrame* frame, CPageHost* host);
  ~CZarnView() override;

  // --- lifecycle and exchange
  void OnInitialUpdate();
  // TRUE: controls -> members; FALSE: members -> controls (signals blocked;
  // an area is rewritten only when its member changed since it was read).
  void UpdateData(BOOL saveAndValidate = TRUE);
  void UpdateControls();
  void LayoutControls(int cx, int cy);
  // The control with the id (1000..1037), or null.
  QWidget* GetDlgItem(int id) const;
  CChildFrame* GetParentFrame() const { return m_pFrame; }
  CPageHost* Host() const { return m_pHost; }
  // The page's model: its parameters, which the controls show and edit.
  CPage* Page() const { return m_pPage; }
  // The host is going away before the page: the page no longer reports.
  void ClearHost() { m_pHost = nullptr; }
  int PageId() const { return m_nPageId; }
  const QString& PageName() const { return m_strPageName; }
  bool IsInited() const { return m_bInited != 0; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // --- connection control
  void ToggleConnection();
  void ToggleServer();
  void ToggleClient();
  void ToggleUdp();
  void OnBnClickedConnect();
  void OnBnClickedAutoReconnect();
  // The page's endpoint: open at all, its local port (0 when closed), up
  // with a live peer (a TcpServer serving a client, a TcpClient connected,
  // a UDP page open), and a TcpServer's client held.
  bool HasEndpoint() const;
  unsigned EndpointPort() const;
  bool IsEndpointConnected() const;
  bool HasClient() const;
  int State() const;  // STATE_*
  // The endpoint's socket descriptor, -1 when closed.
  int EndpointHandle() const;
  void OnTimer(UINT id);
  void SetTimer(UINT id, UINT ms);
  void KillTimer(UINT id);
  bool IsTimerActive(UINT id) const;
  // A connection event: stamped, named with the page and handed to the
  // host (status bar, stdout of a headless run) and the page's log.
  void ReportEvent(pageevents::Kind kind, const QString& peer = QString());
  // The endpoint could not open on local port `port` (errno `err`): after
  // the box, the port and the reason go to the host (status bar, standard
  // error of a headless run) and the page's log.
  void ReportOpenFailure(unsigned port, int err);
  // Sets the receive area's block tap to what wants the blocks: the host's
  // (a headless run's --print). Called when the page takes its parameters.
  void UpdateBlockTap();

  // --- receive path
  void OnBnClickedClearRecv();
  void OnClearCurrent();
  // The counter reset shared by "当前清零" and "全部清零".
  void ResetCounters();
  std::uint64_t RecvBytes() const { return m_pPage->RecvBytes(); }
  std::uint64_t SentBytes() const { return m_pPage->SentBytes(); }
  // Writes out pending received blocks now (otherwise once per frame).
  void FlushReceive();
  // The receive area's text in member form (page/areatext.h), flushed.
  QString RecvText();
  // Its length in member form (the code page's bytes, CR LF as 2), flushed.
  qsizetype RecvLength();
  // The page's code page: its own (`codepage`) or the program's default.
  CodePage PageCodePage() const;
  void OnCodePageChanged();
  // Reads the program's default again (the settings dialog changed it): a
  // page that follows it works in the new one from now on; a page's own
  // choice stays.
  void OnDefaultCodePageChanged();

  // --- codecs on the page, keys
  void OnBnClickedHexDisplay();
  void OnBnClickedHexSend();

  // --- send path
  void SendData();
  void OnBnClickedSend();
  void OnBnClickedInterval();
  void OnBnClickedClearSend();
  // Interval sending on or off, as the page's own check box 1013 would
  // leave it: the flag, the check box, the timer and the send button.
  void SetAutoSend(bool on);

  // --- page parameters
  // The parameters in the members (as of the last exchange), and all of
  // them set at once, shown in the controls.
  settings::PageParams Params() const;
  void SetParams(const settings::PageParams& params);
  const QString& SendText() const { return m_strSend; }  // member form
  void LoadPageParams();
  // Writes the page's section; false (and a status message) when the file
  // could not be written.
  bool SavePageParams();
  // After the user's own edit (a list dialog's OK, a page setting): a
  // failure also says so in a box, since the edit would be lost.
  void SaveEditedPageParams();
  void ApplyNewPageDefaults();
  void SaveNewPageDefaults();
  void OnCbnSelchangeWorkType();
  void OnParamChanged();
  void OnIpFieldChanged();

  // --- reply rules and the send list
  // Where a received block came from, opaque to the rules and handed back
  // with their reply. 0: the page's one peer, where the send area sends.
  using BlockSource = SockSource;
  // The one way out for replies and ready messages: the page's send path
  // (echo "发→◇" of the bytes, as hex pairs when `hex`, counted) to the
  // peer the triggering block came from. Nothing happens without a live
  // peer. The count of bytes sent, 0 or below when nothing went out.
  int SendReply(std::string_view bytes, bool hex, BlockSource source);
  const std::vector<reply::Rule>& ReplyRules() const { return m_pPage->Replies().Rules(); }
  // Replaces the rules (pending delayed replies keep theirs).
  void SetReplyRules(std::vector<reply::Rule> rules);
  const std::vector<reply::Message>& Messages() const { return m_pPage->Sequencer().Messages(); }
  // Replaces the list; a running sequence stops.
  void SetMessages(std::vector<reply::Message> messages);
  // One text per rule or message that the page keeps but cannot use: a
  // line it cannot read, a rule the matcher refuses. For a run without a
  // window, which has no dialog to show them in.
  QStringList UnusableEntries() const;
  // Sends message `index` (Ctrl+1... for the first nine). On a closed page
  // it opens the endpoint instead, as the send button does.
  void SendListMessage(int index);
  // Sends the messages in order, each after its delay, again and again
  // with `repeat`, while the page has a live peer.
  void StartSequence(bool repeat);
  void StopSequence();
  bool SequenceRunning() const;
  int PendingReplies() const { return m_pPage->Replies().Pending(); }
  // "自动应答…" and "发送列表".
  void OnBnClickedReplyRules();
  void OnSendListToggled();
  void OnBnClickedEditMessages();
  bool SendListShown() const;

  // --- several clients and datagram senders (clients.cpp)
  // A client a TcpServer page serves, as its accept message named it.
  using ServedClient = CPage::Client;
  const std::vector<ServedClient>& Clients() const { return m_pPage->Clients(); }
  int MaxClients() const { return P().maxClients; }
  // Where the send step, interval sending and the send list go on a
  // TcpServer page: 0 every client, else one client's id ("发送到").
  BlockSource SendTarget() const { return m_pPage->Roster().SendTarget(); }
  void SetSendTarget(BlockSource id);
  // A block's source label for the receive area: the client's or sender's
  // address when the page names sources, else empty.
  QByteArray SourceLabel(BlockSource source);
  // --- logging to a file (logging.cpp)
  // Starts logging into the page's file (a default name in the program's
  // "log/" folder when it has none), or stops it. A failure is reported in
  // the status bar, and in a message box with `byUser`; the page goes on
  // without logging. Returns whether the page logs afterwards.
  bool SetLogging(bool on, bool byUser = false);
  bool IsLogging() const;
  // The file the page logs to, or last logged to / will log to, as its
  // section names it (a relative name is taken against the project's folder).
  const QString& LogFile() const { return m_strLogFile; }
  logtext::Format LogFormat() const { return m_logFormat; }
  // Another file (logging restarts there when on) or format.
  void SetLogFile(const QString& path);
  void SetLogFormat(logtext::Format format);
  // Writes out what the log holds now (otherwise at least twice a second).
  void FlushLog();
  // "记录到文件" and "…".
  void OnBnClickedLog();
  void OnBnClickedLogFile();

  // --- the receive area's menu (recvmenu.cpp)
  // The menu as the area's context menu shows it (the caller owns it).
  QMenu* RecvMenu();
  // "保存接收区…": the area's text in the page's code page; a failure is
  // shown in a box. Returns whether the file was written.
  void OnSaveRecv();
  bool SaveRecvTo(const QString& path);
  // "查找…" (Ctrl+F): the find bar over the area, made when first opened.
  void OpenFindBar();
  CFindBar* FindBar();
  // "暂停显示".
  void SetRecvPaused(bool on);
  bool RecvPaused() const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;  // key handling
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;  // the page's parameters are saved

 private:
  // The page's state: other parts read it through the getters and change it
  // through the handlers and verbs above.
  friend struct CZarnViewTestAccess;  // states and counters a test cannot reach otherwise

  // ---- members, in the order of the page's description
  BOOL m_bInited = FALSE;
  CCriticalSection m_csSock;
  int m_nPageId = 0;
  QString m_strPageName;
  QPlainTextEdit* m_editRecv = nullptr;
  QPlainTextEdit* m_editSend = nullptr;
  unsigned m_nReconnectDelay = 2000;
  QString m_strRecv;  // member form: line breaks as received or typed
  QString m_strSend;  // member form: line breaks as received or typed
  CIPAddressCtrl* m_ipRemote = nullptr;

  CChildFrame* m_pFrame = nullptr;
  CPageHost* m_pHost = nullptr;
  CPage* m_pPage = nullptr;  // a child, made first
  const settings::PageParams& P() const { return m_pPage->Params(); }
  // The check boxes the receive and echo paths need, into the page.
  void TakeDisplayFlags();

  // ---- controls, exchange and connection state (view.cpp, connection.cpp, params.cpp)
  void CreateControls();
  // UpdateData(TRUE) that leaves m_strRecv as it was: for the send step,
  // which never looks at it, so interval sending during a flood does not
  // copy a receive area of millions of characters on every tick.
  void ReadControlsExceptReceiveArea();
  // Closes the page's endpoint and shows the page closed with the status.
  void CloseEndpoint(const QString& status);
  void CloseEndpoint();  // status "断开"
  // What the page shows once its endpoint closed (here or by its peer).
  void OnEndpointClosed(const QString& status);
  // Opens the page's endpoint; a failure is shown in a box (`failure`,
  // `caption`) and reported with `port`. Whether it is open.
  bool OpenEndpoint(const QString& failure, const QString& caption, unsigned port);
  // The page's signals to their handlers here, once.
  void ConnectPage();
  // A block the page received: the receive area, the log, the rules.
  void OnBlockReceived(const QByteArray& block, SockSource source);
  void TakeParams(const settings::PageParams& params);  // members only
  // The flag, the timer and the send button of interval sending.
  void SwitchAutoSend(bool on);
  // The project file the page belongs to: the one open when it first read
  // or wrote its section. Its section goes there even when the page closes
  // after another project was opened.
  QString PageProjectPath();
  QString m_strPageProject;
  bool m_bReadReceiveArea = true;
  void ConnectControls();
  void PlaceFixedControls();
  void OnDestroy();  // teardown, once
  void ShowRemoteInControls();
  QString ReadArea(QPlainTextEdit* area) const;
  void WriteArea(QPlainTextEdit* area, const QString& memberText);
  bool IsNewest() const;
  // Overview row operations; nothing without a host or pane.
  COverviewModel* OverviewModel() const;
  void RowState(const QString& text);
  void RowLocalPort(unsigned port);
  void RowRemote(unsigned port, std::uint32_t addr);

  QHash<int, QWidget*> m_ctrls;  // id -> control
  QComboBox* m_comboWorkType = nullptr;
  QLineEdit* m_editLocalPort = nullptr;
  QLineEdit* m_editRemotePort = nullptr;
  QLineEdit* m_editInterval = nullptr;
  QPushButton* m_btnConnect = nullptr;
  QCheckBox* m_checkHexDisplay = nullptr;
  QCheckBox* m_checkAutoClear = nullptr;
  QCheckBox* m_checkHexSend = nullptr;
  QCheckBox* m_checkAutoSend = nullptr;
  QCheckBox* m_checkAutoCrc = nullptr;
  QCheckBox* m_checkCurLine = nullptr;
  QCheckBox* m_checkAutoReconnect = nullptr;
  QLabel* m_labelIcon = nullptr;
  QComboBox* m_comboCodePage = nullptr;  // item 0 follows the default
  // The effective code page to the receive area, the default's caption to
  // the drop-down. The default is read from the settings file when the page
  // takes its parameters or the user picks a code page.
  void ApplyCodePage();
  void ReadDefaultCodePage();
  CodePage m_cpDefault = kDefaultCodePage;
  bool m_bDestroyed = false;

  // Exchange bookkeeping. An area is read only when it changed since the
  // last exchange, and rewritten only when its member is no longer the
  // shared copy taken at that exchange (QString sharing makes the compare
  // and the copy free).
  QString m_strRecvExchanged;
  QString m_strSendExchanged;
  quint64 m_nSendEdits = 0;  // document changes not made by WriteArea
  quint64 m_nSendEditsSeen = ~quint64{0};
  bool m_bWritingArea = false;

  // ---- reply rules and the send list (reply.cpp)
  QPushButton* m_btnReplyRules = nullptr;
  QPushButton* m_btnSendList = nullptr;
  CSendListPane* m_pSendList = nullptr;
  bool m_bShortcuts = false;
  // The page's reply engine and sequencer send through the view, which
  // holds the sequence back while its echo waits for the receive area.
  void BindPageParts();
  void CreateReplyControls();
  void EnsureSendListPane();
  void EnsureShortcuts();
  void RefreshSendList();

  // ---- receive path (receive.cpp): the area and the row's count
  std::unique_ptr<CRecvArea> m_pRecv;
  bool m_bRecvRowStale = false;  // the row's received count lags m_nRecvBytes
  void UpdateRecvRow();

  // ---- several clients and datagram senders (clients.cpp)
  BlockSource m_nLabelSource = 0;       // the source m_labelText names
  QByteArray m_labelText;
  BlockSource m_nLastDataSource = 0;    // the source of the last block (its stream's decoder)
  QLabel* m_labelMaxClients = nullptr;
  QLineEdit* m_editMaxClients = nullptr;
  QCheckBox* m_checkShowSource = nullptr;
  QCheckBox* m_checkReplySource = nullptr;
  QLabel* m_labelSendTo = nullptr;
  QComboBox* m_comboSendTo = nullptr;
  void CreateClientControls();
  void LayoutClientControls(int cx, int cy, int yRow);
  struct LeftRows {
    int codePage = 0;  // top of the code page's row
    int clients = 0;   // top of the clients' or senders' row
  };
  LeftRows LeftColumnRows() const;
  int LogFileButtonWidth() const;
  // What "发送到" takes of the strip right of "发送区:" (0 when hidden).
  int SendToStripWidth(int cx) const;
  // Shows the controls of the page's mode (called by UpdateControls).
  void UpdateClientControls();
  void ReadClientControls(settings::PageParams& p) const;  // controls -> page (UpdateData(TRUE))
  void WriteClientControls();                             // page -> controls (UpdateData(FALSE))
  void OnMaxClientsChanged();
  void OnSendToChanged();
  void RefreshSendTo();
  void AddSendTo(const ServedClient& c);
  void RemoveSendTo(BlockSource id);
  // What the socket tells of a TcpServer's clients.
  void OnClientAccepted(const ServedClient& client, bool first);
  void OnClientLeft(BlockSource id);
  void OnClientRejected(const std::optional<sockaddr_in>& peer, bool noDescriptors);
  // Hangs up on the chosen client, or on all ("断开"); the page listens on.
  void DropChosenClients();
  void DropServedClient(BlockSource id);  // one client, reported as gone
  // The reconnect timer started and told, when the page reconnects.
  void ScheduleReconnect();
  // Row, state and timer after the served clients changed.
  void ShowServedClients();
  // Sends on the page's socket to where a send of `source` goes: a client
  // (or the send target for 0) of a TcpServer, the sender of a UDP
  // datagram with "回复来源", else the page's peer. Bytes taken, or -1.
  // `target` gets the one client of several or the datagram sender the
  // bytes went to, which their echo names; 0 when it names none.
  int SendOnSocket(const char* data, int len, BlockSource source, BlockSource* target = nullptr);
  // The echo block of bytes sent to `target` (SendOnSocket): hex pairs when
  // the bytes were given as hex (`hex`) or the area shows hex, else text.
  void EchoSent(const char* data, int len, bool hex, BlockSource target);
  // ---- logging to a file (logging.cpp)
  QCheckBox* m_checkLog = nullptr;
  QPushButton* m_btnLogFile = nullptr;
  bool m_bLog = false;  // the parameter: the page logs (or tried to)
  QString m_strLogFile;
  logtext::Format m_logFormat = logtext::Format::Text;
  std::unique_ptr<CPageLog> m_pLog;  // open while the page logs
  bool m_bLogByUser = false;         // the user switched the running log on
  void CreateLogControls();
  void TakeLogParams(const settings::PageParams& p);
  void PutLogParams(settings::PageParams* p) const;
  void OnLogFailed(const QString& reason);
  void ShowLogState();
  // Stops a running log, makes the change, and starts it again (in the new
  // file or format), as the same person's doing.
  void ChangeRunningLog(const std::function<void()>& change);
  QString DefaultLogFile() const;
  // The open project's file as the page knows it, "" without one.
  QString PageProjectFile() const;
  // The file the page logs to: absolute (a relative name taken against the
  // project's folder) and clean.
  QString LogFilePath() const;
  // Whether the page may log into `path` without asking: the program's own
  // log folder, or a file the host allows.
  bool LogFileTrusted(const QString& path) const;
  // For a file not trusted: a question when the user started the log
  // (`byUser`); otherwise a status message and, once per page, a question
  // posted for when the page stands. True when the user allowed it now.
  bool ConfirmLogFile(const QString& path, bool byUser);
  // "该工程要求记录到 …，是否允许？"; a yes is remembered by the host.
  bool AskLogFile(const QString& path);
  bool m_bLogAsked = false;  // the page has put its log question
  QString m_strLogAllowed;   // the file the user allowed on this page

  // ---- the receive area's menu (recvmenu.cpp)
  CFindBar* m_pFindBar = nullptr;
  void CreateRecvMenu();
  void PlaceFindBar();
  // Ctrl+F from anywhere in the page that leaves it unused: a key the
  // controls pass up, not a shortcut object per page (thousands of pages).
  bool RecvMenuKey(QEvent* e);
};
