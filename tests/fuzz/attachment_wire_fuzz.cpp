// What an upload row keeps of an attachment, read back from the local store. The first input byte
// picks what the rest is:
// - 0: the parts list (parts_json): entries not of the form are skipped, and what reads writes back
//   to a list that reads the same;
// - 1: the stored description (chat.v1 Attachment bytes): it parses or is refused with
//   std::runtime_error; what parses writes back to bytes that parse the same, and the attachment a
//   channel message carries for it names its kind by one of the three words.

#include <google/protobuf/util/message_differencer.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <stdexcept>

#include "core/media/attachment_wire.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::media;
using google::protobuf::util::MessageDifferencer;

namespace {

void writeSeeds() {
  const QByteArray parts(1, '\0');
  fuzz::writeSeed("parts", parts + partsToJson({{1, "\"e1\""}, {2, "\"e2\""}}).toUtf8());
  fuzz::writeSeed("parts-mixed", parts + R"([{"n":3,"etag":"x"},{"n":"4","etag":"y"},7,{"n":5}])");
  // A number no part has: read within range, not cast from any double.
  fuzz::writeSeed("parts-huge", parts + R"([{"n":1e300,"etag":"x"},{"n":-1e19,"etag":"y"},{"n":2.5,"etag":"z"}])");
  chat::v1::Attachment a;
  a.set_kind(chat::v1::ATTACHMENT_KIND_IMAGE);
  a.set_storagekey("k1");
  a.set_key(std::string(32, '\x07'));
  a.set_filename("photo.jpg");
  a.set_size(123456);
  a.set_width(640);
  a.set_height(480);
  a.set_blurhash("LEHV6nWB2yk8pyo0adR*.7kCMdnj");
  a.set_thumbstoragekey("k2");
  a.set_thumbkey(std::string(32, '\x08'));
  const QByteArray described(1, '\1');
  fuzz::writeSeed("described", described + attachmentBytes(a));
  a.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
  a.clear_thumbstoragekey();
  a.set_size(UINT64_MAX);
  fuzz::writeSeed("described-file", described + attachmentBytes(a));
  fuzz::writeSeed("described-broken", described + QByteArray::fromHex("0aff"));
  fuzz::writeDictionary({"\"n\"", "\"etag\"", "1e300", "-0", "[", "]", "{", "}"});
}

void testParts(const QByteArray& bytes) {
  const QList<network::UploadedPart> parts = partsFromJson(QString::fromUtf8(bytes));
  fuzz::reached(parts.isEmpty() ? "no parts" : "parts");
  const QString written = partsToJson(parts);
  FUZZ_CHECK(partsFromJson(written) == parts, "a written parts list reads otherwise: " + written);
}

void testDescribed(const QByteArray& bytes) {
  chat::v1::Attachment attachment;
  try {
    attachment = attachmentFromBytes(bytes);
  } catch (const std::runtime_error&) {
    fuzz::reached("description refused");
    return;
  }
  fuzz::reached("description");
  const chat::v1::Attachment again = attachmentFromBytes(attachmentBytes(attachment));
  FUZZ_CHECK(MessageDifferencer::Equals(again, attachment), "a written description reads otherwise");
  const QJsonObject wire = channelAttachmentWire(StagedAttachment{attachment, QStringLiteral("a1"), {{1, "e"}}});
  const QString kind = wire.value(QStringLiteral("kind")).toString();
  FUZZ_CHECK(kind == QStringLiteral("image") || kind == QStringLiteral("video") || kind == QStringLiteral("file"));
  FUZZ_CHECK(QByteArray::fromBase64(wire.value(QStringLiteral("key")).toString().toLatin1()) ==
                 QByteArray::fromStdString(attachment.key()),
             "the channel wire's key differs");
  FUZZ_CHECK(wire.value(QStringLiteral("parts")).toArray().size() == 1);
}

void testOne(fuzz::Input& in) {
  if (in.byte() & 1) {
    testDescribed(in.rest());
  } else {
    testParts(in.rest());
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
