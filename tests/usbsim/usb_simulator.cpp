// The umockdev side of the simulated printer: sysfs entries, device node and the usbdevfs
// ioctls that libusb issues, answered from umockdev's worker thread.

#include "usbsim/usb_simulator.h"

#include "usbsim/printer_model.h"
#include "usbsim/usb_descriptors.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <linux/capability.h>
#include <linux/usbdevice_fs.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tests::usbsim {
namespace {

constexpr char kernelDriverName[] = "usblp";
constexpr guint idleReapDelayMs = 1; // keeps libusb's poll on a regular file from spinning

// The eight bytes that open a control transfer, with the 16-bit fields already in host order.
struct SetupPacket {
    std::uint8_t requestType;
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    std::uint16_t length;
};

// Reads eight bytes, so the caller checks the length first. The 16-bit fields come low byte first:
// 80 06 03 03 09 04 FF 00 gives value 0x0303, index 0x0409 and length 255.
SetupPacket parseSetup(const guint8* p)
{
    return SetupPacket{p[0], p[1], static_cast<std::uint16_t>(p[2] | (p[3] << 8)),
                       static_cast<std::uint16_t>(p[4] | (p[5] << 8)), static_cast<std::uint16_t>(p[6] | (p[7] << 8))};
}

// A view into umockdev's data, not a copy: it holds only as long as the reference to `d` does, so
// values needed later are copied out before the unref.
template <typename T>
T* dataAs(UMockdevIoctlData* d)
{
    return reinterpret_cast<T*>(d->data);
}

} // namespace

namespace {

// One URB the host submitted and has not reaped yet.
struct Urb {
    UMockdevIoctlData* urb = nullptr;    // the struct usbdevfs_urb (held reference)
    UMockdevIoctlData* buffer = nullptr; // its data buffer (held reference)
    // Where the URB lies in the client's own memory; a discard request names it by this address.
    gulong clientAddress = 0;
    const void* owner = nullptr; // the client (open file) that submitted it; compared only
    bool isBulkIn = false;
    std::uint8_t endpoint = 0;
    int length = 0;

    usbdevfs_urb* get() const { return dataAs<usbdevfs_urb>(urb); }
};

// Gives back both references. The pointers are cleared so that a second call on the same object
// does nothing, but another copy of the Urb would still hold dangling ones.
void releaseUrb(Urb& u)
{
    if (u.buffer)
        g_object_unref(u.buffer);
    if (u.urb)
        g_object_unref(u.urb);
    u.buffer = u.urb = nullptr;
}

} // namespace

// Shared with the watches on the printer's open files, which may report a close after the
// simulator is gone.
struct Printer : std::enable_shared_from_this<Printer> {
    // Held by shared pointer, so a late close report can still lock it.
    std::shared_ptr<std::mutex> mutex; // the simulator's one lock
    PrinterConfig config;
    PrinterModel model;
    std::string sysPath;
    std::string devNode;
    UMockdevIoctlBase* handler = nullptr;
    // Never goes back to false: plugging the printer in again makes a new Printer under a new id.
    bool unplugged = false;
    InterfaceState iface;
    const void* claimedBy = nullptr; // the client holding the claim; compared only
    int openFiles = 0;
    std::deque<Urb> waiting;   // bulk IN without data yet
    std::deque<Urb> completed; // ready to be reaped
    // Bulk transfers in both directions; control transfers are not recorded.
    std::vector<Transfer> record;

    Printer(std::shared_ptr<std::mutex> m, const PrinterConfig& c) : mutex(std::move(m)), config(c), model(c.behaviour)
    {
        iface.kernelDriverBound = c.kernelDriverBound;
    }
};

// Unplugged printers stay in the map, so a test can still ask by id what they recorded. The map
// owns the printers, while file watches hold only weak pointers.
struct UsbSimulator::Impl {
    UMockdevTestbed* testbed = nullptr;
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::map<PrinterId, std::shared_ptr<Printer>> printers;
    int nextDeviceNumber = 2; // 1 is the root hub's, as on a real bus

    // Call with the mutex held. It finds unplugged printers as well, and throws for an id that was
    // never given out.
    Printer& find(PrinterId id) const
    {
        auto it = printers.find(id);
        if (it == printers.end())
            throw std::out_of_range("no such simulated printer");
        return *it->second;
    }
};

namespace {

using Clock = PrinterModel::Clock;

// Moves a URB to the completed queue, where its client can reap it. The caller has already taken
// it out of `waiting`, or drops that entry right after, since the references pass on with the
// copy. `delivered` must fit the URB's buffer; an empty one leaves the buffer alone, which may be
// null.
void finish(Printer& p, Urb u, int status, const std::string& delivered)
{
    usbdevfs_urb* raw = u.get();
    raw->status = status;
    raw->actual_length = static_cast<int>(delivered.size());
    if (!delivered.empty())
        std::memcpy(u.buffer->data, delivered.data(), delivered.size());
    if (u.isBulkIn) {
        // Reads that ended with an error are recorded too, with their status and no data.
        p.record.push_back(Transfer{Direction::in, u.endpoint, delivered, u.length, status});
    }
    p.completed.push_back(u);
}

// Hands what the printer has to say to waiting reads, or answers them empty at once when
// the printer is set to zero-length reads.
void serviceReads(Printer& p)
{
    // Oldest read first, so the reads get the printer's bytes in the order they were submitted.
    while (!p.waiting.empty()) {
        Urb& u = p.waiting.front();
        std::optional<std::string> piece = p.model.send(static_cast<std::size_t>(u.length));
        if (!piece) {
            // With nothing to say, the read stays queued and is tried again at the next submit or
            // reap.
            if (p.model.behaviour(Clock::now()).idleReads == IdleReads::never)
                return;
            piece = std::string();
        }
        // Copied before the pop, which destroys the element `u` refers to.
        Urb taken = u;
        p.waiting.pop_front();
        finish(p, taken, 0, *piece);
    }
}

// The high byte of wValue is the descriptor type and the low byte its index: 0x0303 asks for
// string 3, the serial number. A serial number that is set but not readable is announced in the
// device descriptor and still fails here.
std::string descriptor(const Printer& p, const SetupPacket& s, int& status)
{
    const unsigned type = s.value >> 8;
    const unsigned index = s.value & 0xFFu;
    std::string d;
    if (type == 1) {
        d = deviceDescriptor(p.config);
    } else if (type == 2) {
        d = configurationDescriptor(p.config);
    } else if (type == 3 && index == 0) {
        d = languageDescriptor();
    } else if (type == 3 && index == serialStringIndex && p.config.serialNumber && p.config.serialReadable) {
        d = stringDescriptor(*p.config.serialNumber);
    } else {
        // usbfs reports a stalled request as EPIPE, which is how a device refuses a descriptor it
        // lacks.
        status = -EPIPE;
    }
    return d;
}

// The printer class's GET_DEVICE_ID: the device ID behind its length, two bytes big-endian
// that count themselves. wValue is the configuration index, wIndex the interface in its high
// byte and the alternate setting in its low byte.
std::string deviceIdReply(const Printer& p, const SetupPacket& s, int& status)
{
    if (!p.config.deviceId || s.value != 0 || s.index != 0) {
        status = -EPIPE;
        return {};
    }
    // An ID of 300 characters gives 302, sent as 01 2E.
    const std::size_t length = p.config.deviceId->size() + 2;
    return std::string{static_cast<char>((length >> 8) & 0xFFu), static_cast<char>(length & 0xFFu)} +
           *p.config.deviceId;
}

// Answers the device-to-host requests known here and stalls the rest. `status` is set on every
// path, so the caller need not initialise it.
std::string controlIn(Printer& p, const SetupPacket& s, int& status)
{
    status = 0;
    std::string d;
    if (s.requestType == 0xA1 && s.request == 0 /* GET_DEVICE_ID */) {
        d = deviceIdReply(p, s, status);
    } else if (s.requestType == 0x80 && s.request == 8 /* GET_CONFIGURATION */) {
        d = std::string(1, static_cast<char>(configurationValue));
    } else if (s.requestType == 0x80 && s.request == 6 /* GET_DESCRIPTOR */) {
        d = descriptor(p, s, status);
    } else {
        status = -EPIPE;
    }
    // A host may ask for less than there is, for example nine bytes of the configuration
    // descriptor to learn its total length; a longer answer is cut, not refused.
    if (d.size() > s.length)
        d.resize(s.length);
    return d;
}

// Runs with the lock held. On each path the ioctl is completed once, and the URB is either queued
// or released; doing neither would leak its references, doing both would leave a dangling entry in
// a queue.
void submit(Printer& p, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    // This reference and the buffer's pass into the Urb below, and releaseUrb gives them back.
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb* raw = dataAs<usbdevfs_urb>(urbData);
    const int length = raw->buffer_length;
    // A zero-length transfer may come without a buffer at all.
    UMockdevIoctlData* buffer =
        length > 0 && raw->buffer
            ? umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(length), nullptr)
            : nullptr;
    Urb u{urbData, buffer, urbData->client_addr, client, false, raw->endpoint, length};

    // A control URB carries its setup packet in the first 8 bytes of the buffer and the data
    // behind them. It needs no claim on the interface. Host-to-device requests succeed without
    // effect.
    if (raw->type == USBDEVFS_URB_TYPE_CONTROL && buffer && length >= 8) {
        int status = 0;
        const SetupPacket setup = parseSetup(buffer->data);
        std::string reply = (setup.requestType & 0x80) ? controlIn(p, setup, status) : std::string();
        // wLength may promise more than the buffer holds: a buffer of 26 bytes has room for 18
        // bytes of reply.
        if (reply.size() > static_cast<std::size_t>(length - 8))
            reply.resize(static_cast<std::size_t>(length - 8));
        usbdevfs_urb* r = u.get();
        r->status = status;
        r->actual_length = static_cast<int>(reply.size());
        if (!reply.empty())
            std::memcpy(buffer->data + 8, reply.data(), reply.size());
        // A stall is reported in the URB's status when it is reaped; the submit itself succeeds.
        p.completed.push_back(u);
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }

    bool known = false;
    for (std::uint8_t address : p.config.endpoints)
        known = known || address == raw->endpoint;
    if (raw->type != USBDEVFS_URB_TYPE_BULK || !known) {
        // A refused URB never reaches a queue, so nobody else would release it.
        releaseUrb(u);
        umockdev_ioctl_client_complete(client, -1, ENOENT);
        return;
    }
    // Like usbfs, a transfer on an interface nobody claimed claims it on the fly; one that
    // another holder keeps is refused.
    if (p.claimedBy != client) {
        if (p.iface.claimed || p.iface.kernelDriverBound || p.config.heldElsewhere) {
            releaseUrb(u);
            umockdev_ioctl_client_complete(client, -1, EBUSY);
            return;
        }
        // A claim taken on the fly does not add to `claims`, which counts the ones claimInterface
        // grants.
        p.iface.claimed = true;
        p.claimedBy = client;
    }
    // Submitting only accepts the transfer; its outcome reaches the client through a later reap.
    umockdev_ioctl_client_complete(client, 0, 0);
    // Bit 7 of the endpoint address marks the direction to the host: 0x81 reads, 0x01 writes.
    if (raw->endpoint & 0x80) {
        u.isBulkIn = true;
        p.waiting.push_back(u);
        // The printer may already have output, so the new read need not wait for the next reap.
        serviceReads(p);
    } else {
        const std::string data =
            buffer ? std::string(reinterpret_cast<const char*>(buffer->data), static_cast<std::size_t>(length))
                   : std::string();
        p.record.push_back(Transfer{Direction::out, raw->endpoint, data, length, 0});
        // The model sees the data before reads are served, so a reply to this write can go to a
        // read that was already waiting.
        p.model.receive(data, Clock::now());
        raw->status = 0;
        raw->actual_length = length;
        // Queued ahead of serviceReads, so a client reaps the write before a reply it brought
        // about.
        p.completed.push_back(u);
        serviceReads(p);
    }
}

// Answers a reap with the oldest completed URB of this client (open file), as usbfs does:
// each file reaps only what it submitted. Returns false when nothing of its own is ready.
bool reap(Printer& p, UMockdevIoctlClient* client)
{
    // No timer feeds waiting reads; each reap gives the model another chance to answer them.
    serviceReads(p);
    const auto own =
        std::find_if(p.completed.begin(), p.completed.end(), [client](const Urb& u) { return u.owner == client; });
    if (own == p.completed.end())
        return false;
    // Copied out before the erase, which would destroy the entry `own` points to.
    Urb u = *own;
    p.completed.erase(own);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
    // The client gets back the address of the URB it submitted, which is how it tells its
    // transfers apart.
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    g_object_unref(slot);
    releaseUrb(u);
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

// What a postponed reap needs to finish. `client` carries a reference of its own, so the object
// outlives the handler call that created this.
struct DeferredReap {
    Printer* printer;
    UMockdevIoctlClient* client;
};

// The second and last try for a reap that found nothing. It takes the lock itself, as handleIoctl
// has returned by now, and answers the client on either path: with a URB, or with an error.
gboolean deferredReap(gpointer data)
{
    auto* d = static_cast<DeferredReap*>(data);
    {
        std::lock_guard lock(*d->printer->mutex);
        if (!reap(*d->printer, d->client)) {
            // EAGAIN tells the client to ask again later; after an unplug no further URB can come,
            // so it learns that the device is gone.
            umockdev_ioctl_client_complete(d->client, -1, d->printer->unplugged ? ENODEV : EAGAIN);
        }
    }
    g_object_unref(d->client);
    delete d;
    // Fires once only: `d` has just been deleted, and a repeat would read freed memory.
    return G_SOURCE_REMOVE;
}

// Cancels a waiting read. As in usbfs the URB does not vanish: it completes with ENOENT and the
// client still has to reap it. A URB that has already completed is not found, and the client gets
// EINVAL.
void discard(Printer& p, UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    // For this request the argument is itself the URB's address, not a pointer to something to be
    // read.
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
    for (auto it = p.waiting.begin(); it != p.waiting.end(); ++it) {
        // The address alone is not enough, since two clients may use the same one in their own
        // memory.
        if (it->owner == client && it->clientAddress == address) {
            Urb u = *it;
            // This invalidates `it`, so the loop must be left here and not continued.
            p.waiting.erase(it);
            finish(p, u, -ENOENT, {});
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

// Grants the interface to one client. Claiming again what the client already holds succeeds and is
// not counted twice, so `claims` gives the number of times the interface was really taken.
void claimInterface(Printer& p, UMockdevIoctlClient* client, unsigned interface, bool detachFirst)
{
    if (interface != 0) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    if (p.claimedBy == client) {
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }
    // One open file at a time holds an interface; another file of the same process included.
    if (p.iface.claimed) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
    }
    // Comes after the check for another holder, so a claim refused there leaves the kernel driver
    // bound.
    if (detachFirst)
        p.iface.kernelDriverBound = false;
    if (p.iface.kernelDriverBound || p.config.heldElsewhere) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
    }
    p.iface.claimed = true;
    ++p.iface.claims;
    p.claimedBy = client;
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Entry point for the ioctls on the printer's device file, on umockdev's worker thread. Each
// request must be completed exactly once, here, in a helper or later in deferredReap, or the
// client's call would not return. TRUE tells umockdev that the request is taken care of.
gboolean handleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    auto& p = *static_cast<Printer*>(user);
    // Held until the return. The helpers called below rely on it and must not lock again, as a
    // std::mutex is not recursive.
    std::unique_lock lock(*p.mutex);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);

    // Reaps still pass after an unplug, so the client can collect the URBs that removePrinter
    // ended with ENODEV.
    if (p.unplugged && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }

    switch (request) {
    // The flags promise, among other things, that URBs can be reaped after a disconnect, which the
    // exception for reaps above keeps.
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        *dataAs<guint32>(d) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                              USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        g_object_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        // Copied out first, because the unref may free the memory behind `d`.
        const unsigned interface = *dataAs<unsigned>(d);
        g_object_unref(d);
        if (request == USBDEVFS_CLAIMINTERFACE) {
            // A plain claim does not push the kernel driver aside: while it is bound the client
            // gets EBUSY and must detach it first.
            claimInterface(p, client, interface, false);
        } else if (interface != 0 || p.claimedBy != client) {
            umockdev_ioctl_client_complete(client, -1, EINVAL); // not this file's claim
        } else {
            // Releasing does not bring the kernel driver back; the client asks for that with
            // USBDEVFS_CONNECT.
            p.iface.claimed = false;
            p.claimedBy = nullptr;
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return TRUE;
    }
    // Detaches and claims in one step, so nobody can take the interface in between. The flags and
    // driver name in the request are not looked at.
    case USBDEVFS_DISCONNECT_CLAIM: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_disconnect_claim), nullptr);
        const auto* dc = dataAs<usbdevfs_disconnect_claim>(d);
        const unsigned interface = dc->interface;
        g_object_unref(d);
        claimInterface(p, client, interface, true);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
        auto* gd = dataAs<usbdevfs_getdriver>(d);
        // libusb takes ENODATA to mean that no kernel driver is bound, so it also answers for an
        // interface the printer does not have.
        if (gd->interface == 0 && p.iface.kernelDriverBound) {
            std::snprintf(gd->driver, sizeof gd->driver, "%s", kernelDriverName);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENODATA);
        }
        g_object_unref(d);
        return TRUE;
    }
    // A wrapper ioctl that passes a request on to an interface's driver; only detaching and
    // reattaching the driver are answered.
    case USBDEVFS_IOCTL: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
        const auto* io = dataAs<usbdevfs_ioctl>(d);
        const int code = io->ioctl_code;
        const int interface = io->ifno;
        g_object_unref(d);
        if (interface != 0 || (code != USBDEVFS_DISCONNECT && code != USBDEVFS_CONNECT)) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        } else if (code == USBDEVFS_DISCONNECT) {
            // Remembered before the change, since detaching succeeds only if a driver was bound: a
            // second detach in a row gets ENODATA.
            const bool wasBound = p.iface.kernelDriverBound;
            p.iface.kernelDriverBound = false;
            umockdev_ioctl_client_complete(client, wasBound ? 0 : -1, wasBound ? 0 : ENODATA);
        } else if (p.iface.claimed) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        } else {
            // Only a printer that has a kernel driver on this host can get it back.
            p.iface.kernelDriverBound = p.config.kernelDriverBound;
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return TRUE;
    }
    case USBDEVFS_SETCONFIGURATION: {
        // The printer has one configuration; choosing it again is what a print backend does
        // when it finds the device unconfigured. Like the kernel, refuse while anyone, the
        // caller included, holds an interface.
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
        const unsigned value = *dataAs<unsigned>(d);
        g_object_unref(d);
        if (value != configurationValue) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        } else if (p.iface.claimed || p.iface.kernelDriverBound || p.config.heldElsewhere) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
        } else {
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        return TRUE;
    }
    // The simulation keeps no halt or toggle state for endpoints, so there is nothing to reset and
    // both succeed.
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP: umockdev_ioctl_client_complete(client, 0, 0); return TRUE;
    case USBDEVFS_SUBMITURB: submit(p, client, arg); return TRUE;
    case USBDEVFS_DISCARDURB: discard(p, client, arg); return TRUE;
    // Both forms behave alike: a reap that finds nothing is retried once after a short delay and
    // then answered, so the blocking form does not wait for a URB either.
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        if (reap(p, client))
            return TRUE;
        if (p.unplugged) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        // The timer goes to the context of the thread that runs this handler, so the thread is
        // free for other ioctls during the delay.
        GMainContext* context = g_main_context_get_thread_default();
        GSource* source = g_timeout_source_new(idleReapDelayMs);
        g_source_set_callback(source, deferredReap,
                              new DeferredReap{&p, static_cast<UMockdevIoctlClient*>(g_object_ref(client))}, nullptr);
        g_source_attach(source, context);
        // The context keeps its own reference to the attached source, so this one can go.
        g_source_unref(source);
        return TRUE;
    }
    // ENOTTY is the usual answer to an ioctl a device does not know.
    default: umockdev_ioctl_client_complete(client, -1, ENOTTY); return TRUE;
    }
}

// The kernel releases whatever a closed file still had claimed, and its URBs die with it.
// umockdev reports the close some time after it happened, possibly after the same process
// opened the printer again: only what the closed client owned goes.
void fileClosed(Printer& p, UMockdevIoctlClient* client)
{
    // Called from clientGone, outside handleIoctl, so it takes the lock itself.
    std::lock_guard lock(*p.mutex);
    --p.openFiles;
    if (p.claimedBy == client) {
        p.iface.claimed = false;
        p.claimedBy = nullptr;
    }
    // Finished URBs that were never reaped go as well; with their owner gone nobody could collect
    // them.
    for (auto* queue : {&p.waiting, &p.completed}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->owner == client) {
                releaseUrb(*it);
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
}

// umockdev 0.17 never emits "client-vanished": a closed file shows only as its client
// object going away, on umockdev's worker thread, once umockdev has seen the end of its
// connection.
struct FileWatch {
    // Weak, so that an open file does not keep the printer alive once the simulator has dropped
    // it.
    std::weak_ptr<Printer> printer;
};

// Runs while the client object is being destroyed, so its pointer serves only as an address to
// compare with the stored owners and must not be used as an object.
void clientGone(gpointer data, GObject* client)
{
    auto* watch = static_cast<FileWatch*>(data);
    if (const std::shared_ptr<Printer> p = watch->printer.lock()) {
        fileClosed(*p, reinterpret_cast<UMockdevIoctlClient*>(client));
    }
    // A weak reference notifies once, so the watch made in fileOpened ends here, whether or not
    // the printer still exists.
    delete watch;
}

// Counts the open file and sets the watch that will count it down again. The two belong together:
// without the watch, openFiles would never return to 0.
void fileOpened(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user)
{
    {
        auto* p = static_cast<Printer*>(user);
        std::lock_guard lock(*p->mutex);
        ++p->openFiles;
    }
    g_object_weak_ref(G_OBJECT(client), clientGone, new FileWatch{static_cast<Printer*>(user)->weak_from_this()});
}

// Describes the device in umockdev's text format: P is the sysfs path, N the device node, E a udev
// property, A a text attribute and H an attribute in hex. The doubled backslash leaves a literal
// \n in the text, which umockdev turns into the attribute's final newline.
std::string deviceRecord(const Printer& p, int deviceNumber)
{
    char numbers[64];
    // Bus paths use three digits, so device 2 becomes 002; the devnum attribute below stays a
    // plain 2.
    std::snprintf(numbers, sizeof numbers, "%03d", deviceNumber);
    // The other value names a configuration that the printer's descriptors do not contain.
    const std::string attrConfig =
        p.config.configurationReadable ? std::to_string(configurationValue) : std::string("7");
    std::string r;
    r += "P: " + p.sysPath + "\n";
    r += "N: bus/usb/001/" + std::string(numbers) + "\n";
    r += "E: SUBSYSTEM=usb\nE: DRIVER=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\n";
    r += "E: DEVNUM=" + std::string(numbers) + "\n";
    r += "E: DEVNAME=" + p.devNode + "\n";
    r += "A: busnum=1\\n\n";
    r += "A: devnum=" + std::to_string(deviceNumber) + "\\n\n";
    r += "A: bConfigurationValue=" + attrConfig + "\\n\n";
    r += "A: speed=480\\n\n";
    // sysfs holds the device descriptor with the configuration right behind it, in one attribute.
    r += "H: descriptors=" + toHex(deviceDescriptor(p.config) + configurationDescriptor(p.config)) + "\n";
    return r;
}

} // namespace

bool UsbSimulator::available()
{
    // umockdev_in_mock_environment() only answers once a testbed exists, and then keeps its
    // first answer; the preload list tells it before.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload");
}

// Ends the process when umockdev is not preloaded, so call it before constructing a UsbSimulator,
// which aborts in that case.
void UsbSimulator::requireOrSkip()
{
    if (available())
        return;
    std::fprintf(stderr, "not running under umockdev-wrapper: simulated USB printer unavailable, "
                         "skipping\n");
    std::exit(skipExitCode);
}

UsbSimulator::UsbSimulator() : impl_(std::make_unique<Impl>())
{
    if (!available()) {
        std::fprintf(stderr, "UsbSimulator needs umockdev-wrapper\n");
        std::abort();
    }
    impl_->testbed = umockdev_testbed_new();
}

// Works in two passes: the first unplugs what is still plugged in, which ends waiting reads, and
// the second detaches the handlers and releases the URBs left over. The testbed goes last because
// detaching needs it.
UsbSimulator::~UsbSimulator()
{
    for (auto& [id, printer] : impl_->printers) {
        // removePrinter takes the lock itself, so it must not be held here.
        if (!printer->unplugged)
            removePrinter(id);
    }
    for (auto& [id, printer] : impl_->printers) {
        umockdev_testbed_detach_ioctl(impl_->testbed, printer->devNode.c_str(), nullptr);
        g_object_unref(printer->handler);
        // A close reported from now on finds nothing left to drop.
        std::lock_guard lock(*impl_->mutex);
        // Neither queue releases its URBs when destroyed, as Urb has no destructor; the references
        // must be given back by hand.
        for (auto* queue : {&printer->waiting, &printer->completed}) {
            for (Urb& u : *queue)
                releaseUrb(u);
            queue->clear();
        }
        printer->claimedBy = nullptr;
    }
    g_object_unref(impl_->testbed);
}

// Checks the serial number before anything exists, so a bad one leaves no half-made printer
// behind.
PrinterId UsbSimulator::addPrinter(const PrinterConfig& config)
{
    if (config.serialNumber)
        stringDescriptor(*config.serialNumber); // throws when too long
    return plugIn(config, std::nullopt);
}

// The printer comes back under a new id and device number, as a replugged device does on a real
// bus. Only a printer that was removed first can return.
PrinterId UsbSimulator::plugBackIn(PrinterId unplugged)
{
    std::unique_lock lock(*impl_->mutex);
    const Printer& old = impl_->find(unplugged);
    if (!old.unplugged)
        throw std::logic_error("the simulated printer is still plugged in");
    // A copy, since it is used after the lock is gone.
    const PrinterConfig config = old.config;
    // plugIn locks the same mutex, so keeping it here would deadlock.
    lock.unlock();
    return plugIn(config, unplugged);
}

// Makes the printer's device appear on the bus; `before` is the same printer's earlier
// appearance, whose firmware state it takes over.
PrinterId UsbSimulator::plugIn(const PrinterConfig& config, std::optional<PrinterId> before)
{
    std::unique_lock lock(*impl_->mutex);
    // Also the printer's id. Numbers are not reused, so an old id cannot come to mean a newer
    // device.
    const int number = impl_->nextDeviceNumber++;
    const PrinterId id = number;
    auto printer = std::make_shared<Printer>(impl_->mutex, config);
    if (before) {
        // The model moves over with its state, so from here on it is to be asked for under the new
        // id.
        printer->model = std::move(impl_->find(*before).model);
        printer->model.dropOutput(); // nothing waits on the endpoints of a fresh device
    }
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number);
    printer->devNode = node;
    printer->sysPath = "/devices/pci0000:00/usb1/1-" + std::to_string(number);
    printer->handler = umockdev_ioctl_base_new();
    // The handlers get a bare pointer to the printer; it stays valid because entries remain in the
    // map as long as the simulator lives.
    g_signal_connect_data(printer->handler, "handle-ioctl", reinterpret_cast<GCallback>(handleIoctl), printer.get(),
                          nullptr, G_CONNECT_AFTER);
    g_signal_connect_data(printer->handler, "client-connected", reinterpret_cast<GCallback>(fileOpened), printer.get(),
                          nullptr, GConnectFlags{});
    // Taken before the move below; the object itself stays in place on the heap, so the reference
    // remains good.
    Printer& p = *printer;
    impl_->printers.emplace(id, std::move(printer));
    const std::string record = deviceRecord(p, number);
    // Once the device appears, other code may open it at once, and the handlers that answer on
    // umockdev's thread need this lock.
    lock.unlock();

    GError* error = nullptr;
    // The handler goes first so that the device can be opened as soon as it appears.
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, p.devNode.c_str(), p.handler, &error) ||
        !umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
        // Copied before g_clear_error frees the text.
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot add simulated printer: " + message);
    }
    return id;
}

// Takes away the permissions of the device node, so later opens fail with EACCES; files already
// open carry on. A process with root's capabilities ignores file modes unless obeyFileModes ran
// first.
void UsbSimulator::refuseOpens(PrinterId id)
{
    std::string node;
    {
        std::lock_guard lock(*impl_->mutex);
        node = impl_->find(id).devNode;
    }
    // The node's path is relative to the testbed, so the file to change lies below its root
    // directory.
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
    const std::string path = std::string(root) + node;
    g_free(root);
    if (::chmod(path.c_str(), 0) != 0)
        throw std::runtime_error("cannot take the permissions of " + path + ": " + std::strerror(errno));
}

// Makes a test run as root subject to file modes by dropping two capabilities from the effective
// set. Linux keeps capabilities per thread: this changes the calling thread and those it starts
// afterwards, not ones already running. If they cannot be read, nothing changes.
void UsbSimulator::obeyFileModes()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // The sets come as 32-bit words: CAP_DAC_OVERRIDE, number 1, is bit 1 of word 0.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    static_cast<void>(::syscall(SYS_capset, &header, data));
}

// Unplugs the printer. A second call does nothing, while an unknown id throws. The entry and its
// record stay, so tests can still examine them.
void UsbSimulator::removePrinter(PrinterId id)
{
    std::string sysPath;
    {
        std::lock_guard lock(*impl_->mutex);
        Printer& p = impl_->find(id);
        if (p.unplugged)
            return;
        // Set under the lock together with ending the reads, so no ioctl can queue a new one in
        // between.
        p.unplugged = true;
        for (auto& u : p.waiting) {
            Urb taken = u;
            // Reads in flight end with ENODEV and wait to be reaped, so a client learns of the
            // unplug through its transfer.
            finish(p, taken, -ENODEV, {});
        }
        // Just the entries go: finish has handed their references to `completed`, and releasing
        // them here would free URBs still in use there.
        p.waiting.clear();
        sysPath = "/sys" + p.sysPath;
    }
    // Adding announces the device by itself; removing does not.
    umockdev_testbed_uevent(impl_->testbed, sysPath.c_str(), "remove");
    // Last, so that the uevent goes out while the device's sysfs entry still exists.
    umockdev_testbed_remove_device(impl_->testbed, sysPath.c_str());
}

// Changes the behaviour in one step as seen by the ioctl handlers. `change` runs with the lock
// held, so it must not call back into the simulator, which would deadlock.
void UsbSimulator::modify(PrinterId id, const std::function<void(PrinterBehaviour&)>& change)
{
    std::lock_guard lock(*impl_->mutex);
    Printer& p = impl_->find(id);
    change(p.model.behaviour(Clock::now()));
}

// Returns a copy as of now; changing it has no effect on the printer, for which there is modify.
PrinterBehaviour UsbSimulator::behaviour(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).model.behaviour(Clock::now());
}

NetworkState UsbSimulator::network(PrinterId id) const { return behaviour(id).network; }

// A copy in the order the transfers were recorded: writes when submitted, reads when they end.
std::vector<Transfer> UsbSimulator::transfers(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).record;
}

std::vector<std::string> UsbSimulator::outTransfers(PrinterId id) const
{
    std::vector<std::string> out;
    // transfers takes the lock and returns a copy, so the loop runs without holding it.
    for (const Transfer& t : transfers(id)) {
        if (t.direction == Direction::out)
            out.push_back(t.data);
    }
    return out;
}

std::vector<SettingsWrite> UsbSimulator::settingsWrites(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).model.settingsWrites();
}

std::string UsbSimulator::printData(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).model.printData();
}

int UsbSimulator::queriesReceived(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).model.queries();
}

InterfaceState UsbSimulator::interfaceState(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).iface;
}

// Falls only when umockdev reports the close, so a test has to wait for 0 and not check once.
int UsbSimulator::openFiles(PrinterId id) const
{
    std::lock_guard lock(*impl_->mutex);
    return impl_->find(id).openFiles;
}

// Forgets the recorded transfers and what the model recorded. The claim count, the open files and
// URBs in flight stay as they are.
void UsbSimulator::clearRecord(PrinterId id)
{
    std::lock_guard lock(*impl_->mutex);
    Printer& p = impl_->find(id);
    p.record.clear();
    p.model.clearRecord();
}

} // namespace tests::usbsim
