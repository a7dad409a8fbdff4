show(X) :- display(X), nl.
first([T|_], T).
:- disp_sc.
% A fresh source that starts with "ab" and a blank: the blank was read and pushed back, so the
% position is 2. Skipping two characters takes the blank again and "c". The macro M then
% expands to "x y": after the token x, the text " y" waiting to be read came from the macro,
% not from the file, and only the blank after M counts as pushed back.
:- vorn_see('src.v'), vorn_get_token(L), vorn_get_position(P), show(P), vorn_point,
   vorn_skip(2), vorn_get_position(Q), show(Q),
   vorn_get_token(L2), vorn_get_position(R), show(R), vorn_point, first(L2, T), show(T),
   vorn_get_append_posit(A), show(A), first(L, F), show(F).
% Moving the append position back to the start of the vorn area reuses it: the next tokens
% land there.
:- vorn_set_append_posit(6815744), vorn_get_token(L), show(L), vorn_get_append_posit(A), show(A),
   vorn_seen.
% Without an open source the reader builtins fail.
:- vorn_get_position(P), show(P).
