// The one source of the test programs' precompiled-header targets: the header is what they are built for.
