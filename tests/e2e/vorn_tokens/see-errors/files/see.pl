show(X) :- display(X), nl.
:- disp_sc.
% A file that cannot be read fails without a message; so does a directory.
:- vorn_see('missing.v').
:- vorn_see('.').
% While a source is open a second one is refused and the first stays as it was.
:- vorn_see('one.v').
:- vorn_see('two.v').
:- vorn_get_token(L), show(L), vorn_point.
% vorn_seen succeeds also when nothing is open.
:- vorn_seen, vorn_seen.
% The macro list can only be reset while a source is open.
:- macro_reset.
% The name must be an atom.
:- vorn_see(12).
