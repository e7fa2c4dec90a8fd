/*
 * Tells whether two open files hold equal text, testing bytes first, then decoded text, then
 * comparison form, and decoding each side only when the cheaper test fails. Files up to one chunk
 * are read with readChunk into a shared buffer; a larger one hands both files to
 * DescriptorTextsEqual. The reference's bytes, text and form are kept across calls and reset by
 * takeReference when its bytes change, and the last candidate's bytes and result are kept beside
 * them.
 */
#include "scan/TextComparer.h"

#include "base/Errors.h"
#include "scan/ComparisonStream.h"
#include "scan/DescriptorText.h"
#include "scan/TextCodec.h"

#include <cerrno>
#include <new>
#include <unistd.h>

namespace {

// Reads the file from its start into buffer (kChunk + 1 bytes), without moving its offset.
// Returns the size read, or -1 when the file holds more than a chunk and is left to the stream.
// Raises EFOpenError naming path when a read fails.
qsizetype readChunk(int fd, QByteArray& buffer, const QString& path)
{
    // One byte beyond the chunk tells a file of exactly kChunk bytes from a larger one: reading
    // kChunk + 1 bytes means more than a chunk.
    if (buffer.size() != ComparisonStream::kChunk + 1)
        buffer.resize(ComparisonStream::kChunk + 1);
    qsizetype total = 0;
    for (;;) {
        // Positioned reads from offset total, looping because pread may return fewer bytes than
        // asked.
        const ssize_t count =
            ::pread(fd, buffer.data() + total, size_t(buffer.size() - total), off_t(total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileOpenError(path, base::EInOutError::systemText(errno));
        }
        if (count == 0)
            return total;
        total += count;
        if (total > ComparisonStream::kChunk)
            return -1;
    }
}

} // namespace

void TextComparer::takeReference(QByteArray bytes)
{
    m_referenceBytes = std::move(bytes);
    // The candidate's kept result was measured against the old reference, so it goes too.
    m_referenceText.clear();
    m_haveReferenceText = false;
    m_referenceForm.clear();
    m_haveReferenceForm = false;
    m_haveReference = true;
    m_haveCandidate = false;
}

bool TextComparer::equal(int referenceFd, const QString& referencePath, int candidateFd,
                         const QString& candidatePath, const ReadAhead::Text* ahead)
{
    try {
        const qsizetype referenceSize = readChunk(referenceFd, m_buffer, referencePath);
        if (referenceSize < 0)
            return DescriptorTextsEqual(referenceFd, referencePath, candidateFd, candidatePath);
        const QByteArrayView reference(m_buffer.constData(), referenceSize);
        // reference views m_buffer, which the candidate read reuses next, so its bytes are copied
        // when kept.
        if (!m_haveReference || reference != m_referenceBytes)
            takeReference(reference.toByteArray());
        const qsizetype candidateSize =
            ahead ? ahead->bytes.size() : readChunk(candidateFd, m_buffer, candidatePath);
        if (candidateSize < 0)
            return DescriptorTextsEqual(referenceFd, referencePath, candidateFd, candidatePath);
        const QByteArrayView candidate = ahead
                                             ? QByteArrayView(ahead->bytes)
                                             : QByteArrayView(m_buffer.constData(), candidateSize);
        // Valid because takeReference drops the candidate whenever the reference changes.
        if (m_haveCandidate && candidate == m_candidateBytes)
            return m_candidateEqual;

        bool same = candidate == m_referenceBytes;
        if (!same) {
            if (!m_haveReferenceText) {
                m_referenceText = FileText(m_referenceBytes);
                m_haveReferenceText = true;
            }
            const QString text = ahead ? ahead->text : FileText(candidate);
            same = text == m_referenceText;
            if (!same) {
                if (!m_haveReferenceForm) {
                    m_referenceForm = ComparisonForm(m_referenceText);
                    m_haveReferenceForm = true;
                }
                same = (ahead ? ahead->form : ComparisonForm(text)) == m_referenceForm;
            }
        }
        // Copied, since candidate may view m_buffer.
        m_candidateBytes = candidate.toByteArray();
        m_candidateEqual = same;
        m_haveCandidate = true;
        return same;
    } catch (const std::bad_alloc&) {
        // Everything kept is freed before the failure is raised as EOutOfMemory.
        clear();
        throw base::EOutOfMemory(QStringLiteral("Mémoire insuffisante"));
    }
}

void TextComparer::clear()
{
    m_haveReference = false;
    m_referenceBytes = QByteArray();
    m_referenceText = QString();
    m_haveReferenceText = false;
    m_referenceForm = QString();
    m_haveReferenceForm = false;
    m_haveCandidate = false;
    m_candidateBytes = QByteArray();
    // Freed too; readChunk sizes it again on the next call.
    m_buffer = QByteArray();
}
