// KestrinTS3: a client for the TeamSpeak 3 ServerQuery protocol.
//
// One TKestrinTS3 holds one connection (raw TCP, SSH, or WebQuery over HTTP or HTTPS) and runs
// one command exchange at a time over it. All text is UTF-8 in std::string. Every failure is an
// exception derived from kestrin::Exception; no operation returns an error code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the library exports: its public API alone, in a shared build.
#if defined(_WIN32)
#if defined(KESTRIN_BUILDING_DLL)
#define KESTRIN_API __declspec(dllexport)
#elif defined(KESTRIN_USING_DLL)
#define KESTRIN_API __declspec(dllimport)
#else
#define KESTRIN_API
#endif
#else
#define KESTRIN_API __attribute__((visibility("default")))
#endif

namespace kestrin {

// The language of every message the library makes. German is the default.
enum class TLanguage { German, English };

struct OutcomeMark;
struct CommandLine;

// Base of every exception the client (and the program built on it) raises: a message text, the
// class name that error reports show in front of it, whether the connection was closed, and
// whether the command's outcome is unknown.
class KESTRIN_API Exception : public std::exception {
  public:
    explicit Exception(std::string message, bool closesConnection = false)
        : FMessage(std::move(message)), FClosesConnection(closesConnection) {}
    const std::string& Message() const noexcept { return FMessage; }
    virtual const char* ClassName() const noexcept = 0;
    const char* what() const noexcept override { return FMessage.c_str(); }
    // True when the client's connection is closed after this failure (it broke the connection,
    // or found it broken): every later command raises TNetworkError. False when the client can
    // go on with its next command.
    bool ClosesConnection() const noexcept { return FClosesConnection; }
    // True when the command's line went out but its outcome could not be read: no reply in
    // time, the connection closed, or a reply that broke the protocol or a limit. The server may
    // or may not have carried the command out. False for a refusal, for a failure before the
    // line went out and for a failed connect.
    bool OutcomeUnknown() const noexcept { return FOutcomeUnknown; }

  private:
    friend struct OutcomeMark;  // the library marks the failures of an exchange in flight

    std::string FMessage;
    bool FClosesConnection;
    bool FOutcomeUnknown = false;
};

// Error ids of the server that the library and its users act on.
inline constexpr int64_t FloodingId = 524;      // the client sends too fast: wait, then retry
inline constexpr int64_t EmptyResultId = 1281;  // "database empty result set": nothing listed

// The description of one reply's closing error line.
struct TError {
    int64_t Id = 0;
    std::string Msg;
    std::string Command;
    int64_t FailedPermId = 0;
    std::string MissingPermission;
};

// The server answered a command with an error line that reports a failure. The connection
// stays open, unless the lookup of the missing permission broke it (closesConnection).
class KESTRIN_API TTS3Error : public Exception {
  public:
    explicit TTS3Error(const TError& error, TLanguage language = TLanguage::German,
                       bool closesConnection = false);
    const char* ClassName() const noexcept override { return "TTS3Error"; }
    TError Error;
};

// Why a reply did not arrive; the message is the same for every cause.
enum class TTimeoutCause {
    TimedOut,     // no byte for a whole read timeout
    PeerClosed,   // the server closed the connection
    SocketError,  // the system reported a failure of the connection
    Other,        // the reply could not be processed
};

// A reply did not arrive completely: the read timed out, the peer closed, or the socket failed.
// The message names the read timeout in force (0 or less: none). The connection was closed.
class KESTRIN_API TTimeoutError : public Exception {
  public:
    explicit TTimeoutError(TTimeoutCause cause = TTimeoutCause::Other,
                           std::chrono::milliseconds readTimeout = std::chrono::milliseconds(5000),
                           TLanguage language = TLanguage::German);
    const char* ClassName() const noexcept override { return "TTimeoutError"; }
    TTimeoutCause Cause;
};

// The connection failed or is closed: connecting, writing, or a command on a connection that
// is closed (or on a client that was moved from).
class KESTRIN_API TNetworkError : public Exception {
  public:
    explicit TNetworkError(std::string message) : Exception(std::move(message), true) {}
    const char* ClassName() const noexcept override { return "TNetworkError"; }
};

// The server refused the login of the transport itself (SSH); the message names the user. The
// connection was closed.
class KESTRIN_API TLoginError : public Exception {
  public:
    explicit TLoginError(std::string message) : Exception(std::move(message), true) {}
    const char* ClassName() const noexcept override { return "TLoginError"; }
};

// A reply broke a limit of TConnectOptions (MaxReplyBytes, ReplyTimeLimit, MaxQueuedEvents);
// the connection was closed.
class KESTRIN_API TReplyLimitError : public Exception {
  public:
    explicit TReplyLimitError(std::string message) : Exception(std::move(message), true) {}
    const char* ClassName() const noexcept override { return "TReplyLimitError"; }
};

// Memory ran out while a reply was read; the connection was closed.
class KESTRIN_API TOutOfMemoryError : public Exception {
  public:
    explicit TOutOfMemoryError(std::string message) : Exception(std::move(message), true) {}
    const char* ClassName() const noexcept override { return "TOutOfMemoryError"; }
};

// Creating or writing the traffic log failed. The connection stays open.
class KESTRIN_API TFileError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TFileError"; }
};

// A reply broke the protocol: its error line has no id that can be read (not a plain decimal
// number of 0 or above), so whether the command succeeded cannot be told. The connection was
// closed; nothing after such a reply can be trusted to belong to its command.
class KESTRIN_API TProtocolError : public Exception {
  public:
    explicit TProtocolError(std::string message) : Exception(std::move(message), true) {}
    const char* ClassName() const noexcept override { return "TProtocolError"; }
};

// CheckError found no reply at all to examine (no reply was ever received).
class KESTRIN_API TListIndexError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TListIndexError"; }
};

// A command line could not be made: the command's name, a parameter's key or a flag holds a
// character that cannot stand there (anything but ASCII letters, digits and "_"); or a command
// (typed, or Execute) would have read the reply still owed to a line that SendRaw sent without
// waiting as its own. Nothing was sent.
class KESTRIN_API TCommandError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TCommandError"; }
};

// A key that one record of a list gives more than once.
struct TRepeatedKey {
    std::size_t Record;  // the record's index in the arrays
    std::string Key;     // "virtualserver_status", say
};

// Result of ServerList: parallel arrays, element i of each filled array describes record i.
struct TServerListResponse {
    std::vector<int64_t> Id;
    std::vector<int64_t> Port;
    std::vector<std::string> Status;
    std::vector<int64_t> ClientsOnline;
    std::vector<int64_t> QueryClientsOnline;
    std::vector<int64_t> MaxClients;
    std::vector<int64_t> Uptime;
    std::vector<std::string> Name;
    std::vector<int64_t> Autostart;
    std::vector<std::string> MachineId;
    std::vector<std::string> UniqueIdentifier;
    // Each key of the arrays above that a record gives twice or more, once per record and key,
    // in the order of the records and, within one, of the arrays. The arrays hold the first value,
    // as TRecord::Get takes it; a caller that decides by such a key can see that another value
    // stood beside it.
    std::vector<TRepeatedKey> RepeatedKeys;
};

// Result of PermGet.
struct TPermGetResponse {
    std::string PermSid;
    int64_t PermId = -1;
    int64_t PermValue = -1;
};

// The flags of ServerList, for a call that reads: ServerList({.Uid = true}).
struct TServerListOptions {
    bool Uid = false;          // " -uid": the unique identifiers too (not with Short)
    bool Short = false;        // " -short": id, port and status only
    bool OnlyOffline = false;  // " -onlyoffline": the offline servers alone
};

// The flag of Use: Use(7, {.Virtual = true}).
struct TUseOptions {
    bool Virtual = false;  // " -virtual": enter a stopped server too
};

// The text with every control character written out, so that text from a peer can neither
// start a console line of its own nor steer a terminal: CR, LF, TAB and ESC as \r \n \t \e,
// the other C0 controls and DEL as \xHH, the C1 controls U+0080..U+009F as \u0080..\u009F.
// Everything else, invalid UTF-8 included, is left as it is.
KESTRIN_API std::string VisibleText(std::string_view utf8);

// " (name?)" for the ids of the built-in permission table, empty text for any other id.
KESTRIN_API std::string FallbackPermissionName(int64_t permissionId);

// Any ServerQuery command: its name, its parameters in groups that the line joins with "|" (as
// "clientkick clid=1|clid=2 reasonid=5" needs: two groups, the second with two parameters), and
// its flags ("-uid"). Values are escaped when the line is made; names, keys and flags are
// checked. Every command the client sends, typed or not, is made this way.
class KESTRIN_API TCommand {
  public:
    explicit TCommand(std::string name);
    // Adds key=value to the current group.
    TCommand& Param(std::string key, std::string value);
    TCommand& Param(std::string key, int64_t value);
    // Starts the next group; an empty group is left out.
    TCommand& NextGroup();
    // Adds a flag, given with or without its "-".
    TCommand& Flag(std::string name);
    // The command line without its line end; TCommandError (its message in language) when a
    // name, key or flag cannot stand in a command line.
    std::string Line(TLanguage language = TLanguage::German) const;
    const std::string& Name() const noexcept { return FName; }

  private:
    friend struct CommandLine;   // the library makes the line without a language
    friend struct CommandParts;  // a WebQuery request is made from the parts, not the line
    struct Part {
        std::string Key;
        std::string Value;
        bool StartsGroup = false;  // joined to the part before by "|"
    };
    std::string FName;
    std::vector<Part> FParts;
    std::vector<std::string> FFlags;
    bool FGroupEnded = false;  // NextGroup since the last part
};

// One entry of a reply's data line (entries are separated by "|"): its key/value pairs in the
// order the server sent them, the values unescaped. A key the server sent without "=" has an
// empty value.
struct KESTRIN_API TRecord {
    std::vector<std::pair<std::string, std::string>> Fields;

    // The value of the first field with this key; nothing when there is none.
    std::optional<std::string> Get(std::string_view key) const;
    // The same as a signed 64-bit decimal integer; nothing when absent or not such a number.
    std::optional<int64_t> GetInt64(std::string_view key) const;
};

// An event: a line beginning with "notify" that the server sends on its own after
// "servernotifyregister". Name is its first word ("notifycliententerview"), Records what
// follows it, read as a reply's data line is.
struct KESTRIN_API TEvent {
    std::string Name;
    std::vector<TRecord> Records;
};

// The connection a client speaks ServerQuery over.
enum class TProtocol {
    Raw,    // plain TCP (port 10011 by default); the login is the "login" command
    Ssh,    // inside SSH (port 10022 by default); the login is the SSH password login
    Http,   // WebQuery over HTTP (port 10080 by default); the login is the API key
    Https,  // WebQuery over HTTPS (port 10443 by default); the certificate checked first
};

// The server's default port for the protocol: 10011, 10022, 10080 or 10443. A client created
// with port 0 connects to it.
KESTRIN_API uint16_t DefaultPort(TProtocol protocol) noexcept;

// WebQuery (TProtocol::Http and Https). Each command is one HTTP/1.1 request, all of them on one
// kept-alive connection (one TLS handshake for the client's life, unless a failure closed it),
// made with the first request; the constructor only checks the options. The commands,
// Execute, SendRaw and the accessors give what they give over the other protocols: a reply's
// records are shown as the data line the raw protocol would have sent, its status as the error
// line, so TTS3Error, the permission lookup ("permget", a request of its own) and error 1281
// behave the same. What differs:
// - Login raises TCommandError: the API key of every request is the login (it never travels
//   in a URL, and the traffic log masks it as it masks the password).
// - Use(sid) sends nothing: it selects the virtual server the following requests go to
//   ("/{sid}/{command}"; instance commands such as serverlist and serverstop go to
//   "/{command}" whatever is selected). It does not check that the server exists: the next
//   request to it shows that, with the server's own error. The Virtual flag has no meaning.
// - SendRaw maps a whole line to its request, as a command would go (the line read as
//   TCommand::Line writes one, values unescaped); a line without its end raises TCommandError.
// - "servernotifyregister", "login", "logout" and the ft* commands raise TCommandError, nothing
//   sent; WaitForEvent raises TCommandError too, and TakeEvents gives none: WebQuery has no
//   events.
// - Quit sends nothing and closes the connection: there is no session to end.
// - ServerList reads the records straight into its arrays: the data line GetDataLine shows
//   after it is empty.
// - A key the server refuses (HTTP 401 or 403) raises TLoginError; a redirect is never
//   followed and raises TNetworkError; any other reply that is not WebQuery's JSON raises
//   TProtocolError.

// Pacing under the server's flood limit: at most Commands lines within any Window, counted
// over every line the client sends (the keepalive's "whoami", the login and the permission
// lookup included), each counted from the moment its reply arrived, so that the server, which
// took the line before, never counts them closer together.
// - Off: lines go out at once (as before pacing existed; a host on the instance's allowlist
//   needs no more).
// - Automatic: 10 per 3 s until the login, then what "instanceinfo" names right after it
//   (serverinstance_serverquery_flood_commands and _flood_time); a server that refuses it, or
//   names no figures, leaves 10 per 3 s, and the login succeeds as before. Over WebQuery,
//   which has no login, 10 per 3 s throughout.
// - Given: Commands and Window as set; 0 or less in either is no limit.
// A wait is never longer than the window (one day at most), however the figures are set. The
// flood refusal's wait-and-resend (WaitOnFlood) stays beside it.
enum class TPacingMode { Off, Automatic, Given };
struct TPacing {
    TPacingMode Mode = TPacingMode::Off;
    int64_t Commands = 10;
    std::chrono::milliseconds Window{3000};
};

// How a client connects and behaves. Fixed at construction: the client keeps its own copy.
struct TConnectOptions {
    // Every byte of the connection goes to the traffic log (the login password masked). The
    // log is appended to, so that it never destroys what it did not write; a file it creates
    // is readable by its owner alone (0600 on POSIX, whatever the umask), since replies can
    // hold secrets.
    bool LogTraffic = false;
    // Where the log goes; empty: "KestrinTS3.log" beside the executable.
    std::string LogPath;
    // Bounds resolving and connecting together (with the TLS handshake over HTTPS), the wait for
    // the server's greeting, and then
    // (as the read timeout, which SetReadTimeout changes) each wait for reply bytes and for
    // room to write. 0: no limit.
    std::chrono::milliseconds Timeout{5000};
    TProtocol Protocol = TProtocol::Raw;
    // SSH only: the fingerprint the server's host key must have, as OpenSSH shows it
    // ("SHA256:" and base64). Empty: the key must be listed in the known_hosts file below.
    std::string HostKey;
    // SSH only: the OpenSSH known_hosts file; empty: the account's own (~/.ssh/known_hosts,
    // on Windows %USERPROFILE%\.ssh\known_hosts). No other file is read, the system-wide one
    // neither. A key on an @revoked line is refused, one only on @cert-authority lines too; the
    // file must be a regular file of at most 4 MiB.
    std::string KnownHostsPath;
    // WebQuery only: the API key, sent in the "x-api-key" header of every request.
    std::string ApiKey;
    // HTTPS only, in this order: the SHA-256 fingerprint the server's certificate must have,
    // as "openssl x509 -noout -fingerprint -sha256" prints it ("sha256 Fingerprint=AB:CD:..."),
    // or its colon-separated hex alone, or the 64 hex digits (either case); set, it is the
    // whole check (a self-signed certificate for any name passes). Else a PEM file of the CAs
    // to trust (CaFile), else the system's CA store, the host name checked. Either way the
    // check passes before the key leaves, on every connection. Either set for plain HTTP is
    // refused: the key would go out unprotected while the caller counts on a check.
    std::string CertFingerprint;
    std::string CaFile;
    // The language of every message the client makes, its exceptions' included.
    TLanguage Language = TLanguage::German;
    // Bounds of one reply, against a peer that streams without end or trickles a byte now and
    // then (the read timeout bounds only each wait): its size in bytes and the time from the
    // moment its command went out. 0: no limit. A reply past either closes the connection and
    // raises TReplyLimitError.
    int64_t MaxReplyBytes = 0;
    std::chrono::milliseconds ReplyTimeLimit{0};
    // More events than this waiting to be taken end the connection with TReplyLimitError: a
    // peer must not fill the memory with them. 0: no limit.
    size_t MaxQueuedEvents = 100000;
    // The typed commands and Execute: with WaitOnFlood, a reply "error id=524" (the client is
    // flooding) is waited out for the seconds the server names in extra_msg (1 s when it names
    // none) and the same line sent again, at most FloodRetriesPerCommand times per command and
    // while the waits fit in FloodWaitBudget, counted over the client's life. Otherwise the
    // 524 is reported as any error.
    bool WaitOnFlood = false;
    int FloodRetriesPerCommand = 5;
    std::chrono::milliseconds FloodWaitBudget{60000};
    TPacing Pacing;
};

// Threads. Every operation that talks to the server (SendRaw, ReceiveResponse, CheckError, the
// commands, Execute, Quit, the keepalive's "whoami") holds the client's operation lock from its
// command line to the last result it reads, the permission lookup included; an operation
// started from another thread meanwhile waits for it. WaitForEvent holds the lock only while it
// looks at what has arrived, never while it waits: another thread's command goes out and gets
// its reply during the wait, and a wait whose time runs out (or is cancelled) while another
// thread's exchange holds the client returns then, without waiting for that exchange. The state
// accessors (ReceiveBuffer, ResponseLines, LastCommand, GetDataLine, GetDataValue,
// GetDataInt64Value, CheckError) show the calling thread's own last exchange on this client,
// whatever other threads and the keepalive send meanwhile, and may be called from any thread.
//
// Settings: those of TConnectOptions are fixed at construction. ResolvePermissionNames,
// IgnoreEmptyResult, the read timeout and the keepalive are changed through their setters,
// which take the operation lock, and are read under it.
//
// Replies nobody asked for: before a command line goes out, the bytes the server has sent
// since the last reply are taken in; a complete reply among them that no command is owed ends
// the connection with TNetworkError, since every later command would otherwise read the reply
// of the one before it. One window remains: an unasked reply that arrives after the line was
// written cannot be told from the line's own. The line's own reply is then left over and ends
// the connection at the next command, so a caller that must know the outcome of its last
// command confirms it with one more (dornick lists the servers again after its stops).
//
// Moving: a client can be moved (while no other thread uses it). The client moved from has no
// connection: every operation on it raises TNetworkError, and its accessors show nothing.
class KESTRIN_API TKestrinTS3 {
  public:
    // Create: connects at once (WebQuery: with the first request). Port's low 16 bits are the
    // TCP port, 0 the protocol's default (DefaultPort); a host that begins with "[" is an IPv6
    // address. With LogTraffic, every byte goes to "KestrinTS3.log" beside the
    // executable (the login password masked).
    TKestrinTS3(const std::string& Host, int64_t Port, bool LogTraffic);
    // The same with the choices spelled out (see TConnectOptions).
    TKestrinTS3(const std::string& Host, int64_t Port, const TConnectOptions& Options);
    // Destroy: stops the keepalive (ending its exchange, if one is in progress, rather than
    // waiting for its reply) and closes the connection without sending anything.
    ~TKestrinTS3();
    TKestrinTS3(TKestrinTS3&& other) noexcept;
    TKestrinTS3& operator=(TKestrinTS3&& other) noexcept;
    TKestrinTS3(const TKestrinTS3&) = delete;
    TKestrinTS3& operator=(const TKestrinTS3&) = delete;

    // Destroys the client if there is one; does nothing otherwise.
    static void Close(std::unique_ptr<TKestrinTS3>& client);

    // Bounds each wait for more reply bytes and for room to write the command; 0 or less means
    // no limit.
    void SetReadTimeout(int32_t milliseconds);
    void SetReadTimeout(std::chrono::milliseconds timeout);
    // Sends Command as it is (no check, no escaping). Without WaitForReply its reply is left
    // owed: the next SendRaw or ReceiveResponse that waits for a reply, on whichever thread,
    // reads it as its own; the commands and Execute raise TCommandError rather than send, and
    // the keepalive sends nothing until then.
    void SendRaw(const std::string& Command, bool WaitForReply, bool AppendLineEnd);
    void ReceiveResponse();
    // Standard UTF-8 decoding: valid input comes back unchanged, every invalid sequence
    // becomes U+FFFD, and NUL is an ordinary character.
    static std::string DecodeUtf8(std::string_view bytes);

    // Text codec.
    static std::string Escape(std::string_view value);
    static std::string Unescape(std::string_view text);
    static std::string FormatParam(std::string_view key, std::string_view value);
    // The reply line before the error line; valid until this thread's next command. The
    // server's greeting ("TS3" and its welcome line) is never a reply's data: empty when only
    // it stands before the error line.
    const std::string& GetDataLine() const;
    static std::string GetValue(std::string_view key, std::string_view line);
    static int64_t GetInt64Value(std::string_view key, std::string_view line);
    std::string GetDataValue(std::string_view key) const;
    int64_t GetDataInt64Value(std::string_view key) const;

    // Reads this thread's last reply's error line into error; raises TTS3Error when it reports
    // a failure, and TProtocolError (closing the connection) when its id cannot be read.
    void CheckError(TError& error);
    // Settings read by CheckError and the commands: name the permission a refused command
    // lacked (one more exchange, "permget"; on by default), and let error 1281 pass (off).
    void SetResolvePermissionNames(bool resolve);
    bool ResolvePermissionNames() const;
    void SetIgnoreEmptyResult(bool ignore);
    bool IgnoreEmptyResult() const;

    // Commands. Each sends its line (made as TCommand makes it: keys, names and flags checked,
    // values escaped), reads its reply and raises TTS3Error for a refusal.
    void SendCommand(const std::string& command, const std::vector<std::string>& keys,
                     const std::vector<std::string>& values);
    void SendCommandParam(const std::string& command, const std::string& key,
                          const std::string& value);
    void Login(const std::string& loginName, const std::string& password);
    void Use(int64_t serverId, bool virtualFlag);
    void Use(int64_t serverId, const TUseOptions& options = {});
    TServerListResponse ServerList(bool uidFlag, bool shortFlag, bool onlyOfflineFlag);
    TServerListResponse ServerList(const TServerListOptions& options = {});
    void ServerStop(int64_t serverId);
    void SendTextMessage(uint8_t targetMode, int64_t target, const std::string& message);
    void ClientUpdate(const std::string& key, const std::string& value);
    TPermGetResponse PermGet(int64_t permissionId);

    // Any command: sends command's line, raises TTS3Error for a refusal as the commands above
    // do (the missing permission named), and returns the records of the reply's data line
    // (none for a reply without one). TCommandError, before anything is sent, for a line that
    // cannot be made.
    std::vector<TRecord> Execute(const TCommand& command);

    // Events. Lines that begin with "notify" are events wherever they arrive: between replies,
    // before or inside the wait for one, in the same packet as one. They never count as a
    // reply's lines and never end the connection. Once a "servernotifyregister" line has gone
    // out they queue, in the order they arrived, until taken here; before, they are dropped.
    // WaitForEvent returns the oldest queued event, else waits at most timeout for one;
    // nothing when none came or the wait was cancelled. A reply that arrives while no command
    // is owed one ends the connection with TNetworkError, as before a command.
    std::optional<TEvent> WaitForEvent(std::chrono::milliseconds timeout);
    // Ends a WaitForEvent in progress on any thread, which then returns nothing; when none is
    // in progress, the next one returns nothing at once. Safe from any thread.
    void CancelWaitForEvent();
    // The queued events, oldest first, without waiting.
    std::vector<TEvent> TakeEvents();

    // Keepalive, for a connection held open: an instance drops a query client that has sent
    // nothing for its idle timeout (300 s by default). With idle above 0, a thread of the
    // client's own sends "whoami" whenever nothing has been sent for that long, no reply is
    // owed (after SendRaw without waiting, until it is read) and no line is left without its
    // end. It is an exchange like any other, under the operation lock, and its reply is no
    // caller's: no thread's accessors show it. A keepalive that fails leaves the connection closed,
    // and the next operation says so. 0 turns it off (the default).
    void SetKeepalive(std::chrono::milliseconds idle);

    // Ends the session politely: sends "quit", reads its answer, reads on until the server
    // closes (within the read timeout), and closes the connection. TProtocolError when anything
    // but an event follows quit's answer: another reply there means the replies were out of
    // step with the commands, one a late copy, and the results before cannot be trusted.
    void Quit();

    // State, for inspection: Busy while an exchange is in flight on any thread, Connected
    // until the connection is closed.
    bool Busy() const noexcept;
    bool Connected() const noexcept;
    // This thread's last exchange: the bytes received for its reply so far (all of them once
    // complete), the lines of its last complete reply, the first word of its last command.
    // Valid until this thread's next exchange on this client.
    const std::string& ReceiveBuffer() const;
    const std::vector<std::string>& ResponseLines() const;
    const std::string& LastCommand() const;

  private:
    class ClientCore;
    ClientCore& Core() const;

    std::unique_ptr<ClientCore> FCore;
    TLanguage FLanguage = TLanguage::German;  // kept by a client moved from, for its messages
};

}  // namespace kestrin
