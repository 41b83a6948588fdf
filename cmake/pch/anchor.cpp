// Gives the precompiled-header owner targets a source to compile.
