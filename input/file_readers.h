// Registers the dBase and text readers in a services object (input/reader_factory.h). The interface
// through which text readers reach the user (the definition dialog, warnings, messages) is the one in the
// same services (QrServices::textReaderUi), unless a context names its own (CQrInputResult::SetTextReaderUi,
// the driver does for each run).
//
// Call QrRegisterFileReaders once, before a source is opened with those services (the application and the
// driver do it at start-up; tests for their own services). The interface is set on the interface thread
// before readers are made; a text reader made without one answers through a headless interface that
// accepts the definition as it stands.
#pragma once

class QrServices;

void QrRegisterFileReaders(QrServices& services);
