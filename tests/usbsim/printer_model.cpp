/*
 * Acts as the printer's side of the bulk protocol, with time passed in by the caller so that
 * delays need no waiting. Each OUT transfer enters through receive, which handles commands and
 * print data itself and hands the steps of a settings write to parseWrite. Only a write that
 * matches to its last transfer reaches finishWrite, which records it, resets the network state and
 * may schedule a join. A join takes effect when a later call to receive or behaviour passes a time
 * at or after its due time. Replies gather in output_, which send empties piece by piece.
 */
#include "usbsim/printer_model.h"

#include "device/printer_protocol.h"

#include <algorithm>
#include <utility>

namespace tests::usbsim {
namespace {

template <std::size_t N>
bool equals(const std::string& transfer, const std::array<std::uint8_t, N>& bytes)
{
    // The size is compared first, so std::equal cannot read past the transfer. The cast is needed
    // where char is signed: a byte of 0x80 or more would be negative there and never match.
    return transfer.size() == N && std::equal(bytes.begin(), bytes.end(), transfer.begin(), [](std::uint8_t b, char c) {
               return b == static_cast<unsigned char>(c);
           });
}

template <std::size_t N>
bool startsWith(const std::string& transfer, const std::array<std::uint8_t, N>& bytes)
{
    return transfer.size() >= N && equals(transfer.substr(0, N), bytes);
}

} // namespace

PrinterModel::PrinterModel(PrinterBehaviour behaviour) : behaviour_(std::move(behaviour)) {}

std::string UsbSimulator::settingsLine(const NetworkState& s)
{
    // Fields 2 and 3 are not read by the host; the printer reports its security mode and
    // channel there.
    return s.ssid + ",4,6," + (s.dhcp ? "1" : "0") + "," + (s.connected ? "1" : "0") + "," + s.ipAddress + "," +
           s.subnetMask + "," + s.gateway + "\r\n";
}

void PrinterModel::receive(const std::string& transfer, Clock::time_point now)
{
    // Runs first so that a query arriving after the join's due time reports the joined state.
    applyJoin(now);
    // Commands are recognised before the current step is looked at, so a transfer equal to one
    // restarts the parser even where a text field is expected.
    if (step_ == Step::idle || equals(transfer, installer::device::queryCommand) ||
        equals(transfer, installer::device::writeCommand)) {
        // A new command always restarts the parser, as the firmware does after a host that
        // gave up half-way through a write.
        step_ = Step::idle;
        if (equals(transfer, installer::device::queryCommand)) {
            ++queries_;
            // The counter is raised before this call, so dropsReply sees 1 for the first query. A
            // dropped query still counts.
            const bool dropped = behaviour_.dropsReply && behaviour_.dropsReply(queries_);
            if (behaviour_.answersQuery && !dropped) {
                if (behaviour_.queryReply) {
                    output_.insert(output_.end(), behaviour_.queryReply->begin(), behaviour_.queryReply->end());
                } else {
                    output_.push_back(UsbSimulator::settingsLine(behaviour_.network));
                }
            }
        } else if (equals(transfer, installer::device::writeCommand)) {
            // Starts from empty fields, so nothing of an abandoned write leaks into this one.
            current_ = SettingsWrite{};
            step_ = Step::begin;
        } else {
            printData_ += transfer; // not a settings command: the printer prints it
        }
        return;
    }
    parseWrite(transfer, now);
}

// Moves one step per transfer. A transfer that does not fit sends the parser back to idle and is
// itself discarded; what follows is print data until the next command.
void PrinterModel::parseWrite(const std::string& t, Clock::time_point now)
{
    auto lengthByte = [&](Step next) {
        if (t.size() != 1)
            return Step::idle;
        // Read as unsigned, so lengths from 128 to 255 do not turn negative.
        expectedLength_ = static_cast<unsigned char>(t[0]);
        return next;
    };
    auto text = [&](std::string& field, Step next) {
        // The text must fill exactly one transfer. A length of 0 therefore still needs an empty
        // transfer after it, as with an empty password.
        if (t.size() != expectedLength_)
            return Step::idle;
        field = t;
        return next;
    };
    switch (step_) {
    case Step::begin: step_ = equals(t, installer::device::writeBegin) ? Step::wifi : Step::idle; break;
    case Step::wifi: step_ = equals(t, installer::device::writeWifi) ? Step::ssidLength : Step::idle; break;
    case Step::ssidLength:
        // Unlike the other fields, the SSID has its length in the same transfer as its prefix.
        if (t.size() == installer::device::writeSsidPrefix.size() + 1 &&
            startsWith(t, installer::device::writeSsidPrefix)) {
            expectedLength_ = static_cast<unsigned char>(t.back());
            step_ = Step::ssid;
        } else {
            step_ = Step::idle;
        }
        break;
    case Step::ssid: step_ = text(current_.ssid, Step::passwordLength); break;
    case Step::passwordLength: step_ = lengthByte(Step::password); break;
    case Step::password: step_ = text(current_.password, Step::mode); break;
    case Step::mode:
        if (equals(t, installer::device::writeDhcp)) {
            current_.dhcp = true;
            // DHCP skips the address block, so the three address fields stay empty.
            step_ = Step::end;
        } else if (equals(t, installer::device::writeStatic)) {
            current_.dhcp = false;
            step_ = Step::addressBlock;
        } else {
            step_ = Step::idle;
        }
        break;
    case Step::addressBlock:
        step_ = equals(t, installer::device::writeAddressBlock) ? Step::ipLength : Step::idle;
        break;
    case Step::ipLength: step_ = lengthByte(Step::ip); break;
    case Step::ip: step_ = text(current_.ipAddress, Step::maskLength); break;
    case Step::maskLength: step_ = lengthByte(Step::mask); break;
    case Step::mask: step_ = text(current_.subnetMask, Step::gatewayLength); break;
    case Step::gatewayLength: step_ = lengthByte(Step::gateway); break;
    case Step::gateway: step_ = text(current_.gateway, Step::end); break;
    case Step::end:
        // Idle is set whether or not the end marker matches; without a match the collected fields
        // are never recorded.
        step_ = Step::idle;
        if (equals(t, installer::device::writeEnd))
            finishWrite(now);
        break;
    case Step::idle: break;
    }
}

void PrinterModel::finishWrite(Clock::time_point now)
{
    writes_.push_back(current_);
    NetworkState& net = behaviour_.network;
    net.ssid = current_.ssid;
    net.dhcp = current_.dhcp;
    net.connected = false;
    net.ipAddress = "0.0.0.0";
    net.subnetMask = current_.dhcp ? std::string() : current_.subnetMask;
    net.gateway = current_.dhcp ? std::string() : current_.gateway;
    // A newer write cancels a join still pending from an earlier one, which would otherwise bring
    // back the old settings later.
    join_.reset();
    const auto reaches = [this](const JoinPlan& plan) {
        // An empty plan network accepts any SSID and an unset password accepts any password, but a
        // password set to "" accepts only an empty one.
        return (plan.network.empty() || plan.network == current_.ssid) &&
               (!plan.password || *plan.password == current_.password);
    };
    if (behaviour_.join && reaches(*behaviour_.join)) {
        const JoinPlan& plan = *behaviour_.join;
        NetworkState joined = net;
        joined.connected = true;
        // The plan's address wins over the written one. A DHCP write carries no address, so there
        // only the plan can supply it.
        joined.ipAddress = plan.ipAddress.empty() ? current_.ipAddress : plan.ipAddress;
        if (!plan.subnetMask.empty())
            joined.subnetMask = plan.subnetMask;
        if (!plan.gateway.empty())
            joined.gateway = plan.gateway;
        join_ = PendingJoin{now + plan.delay, std::move(joined)};
        // Makes a join with zero delay take effect within the write itself.
        applyJoin(now);
    }
    if (behaviour_.answersSettingsWrite) {
        output_.insert(output_.end(), behaviour_.settingsWriteAnswer.begin(), behaviour_.settingsWriteAnswer.end());
    }
}

void PrinterModel::applyJoin(Clock::time_point now)
{
    if (join_ && now >= join_->at) {
        // Replaces the whole network state with the copy prepared at the write, so changes made to
        // it in between are lost.
        behaviour_.network = std::move(join_->state);
        join_.reset();
    }
}

std::optional<std::string> PrinterModel::send(std::size_t capacity)
{
    if (output_.empty())
        return std::nullopt;
    std::string& front = output_.front();
    // A longer entry is split over several calls: 10 bytes read with a capacity of 4 come out as
    // 4, 4 and 2. Separate entries are never merged into one piece.
    if (front.size() <= capacity) {
        std::string piece = std::move(front);
        output_.pop_front();
        return piece;
    }
    std::string piece = front.substr(0, capacity);
    front.erase(0, capacity);
    return piece;
}

PrinterBehaviour& PrinterModel::behaviour(Clock::time_point now)
{
    applyJoin(now);
    return behaviour_;
}

// Clears only what was recorded. Parser step, queued output, network state and pending join
// remain, while the query numbers given to dropsReply start again at 1.
void PrinterModel::clearRecord()
{
    writes_.clear();
    printData_.clear();
    queries_ = 0;
}

} // namespace tests::usbsim
