// Registers the dBase and text readers with the context's reader registry. The interface through which
// text readers reach the user (the definition dialog, warnings, messages) is the services' one
// (QrServices::textReaderUi): one for the whole program, shared by every document. A context may name its own
// instead (CQrInputResult::SetTextReaderUi, the driver does for each run).
//
// Call QrRegisterFileReaders once at start-up, before a source is opened (the application does it; tests
// too). The interface is set on the interface thread before readers are made; a text reader made without
// one answers through a headless interface that accepts the definition as it stands.
#pragma once

class CTextReaderUi;

void QrRegisterFileReaders();
// The interface handed to text readers made now (nullptr for the headless one).
CTextReaderUi* QrGetTextReaderUi();
