% The vorn translator: reads a vorn source through the token builtins and hands the design to
% the design model as trn_fac_exp records.
%
% The front end (vt_design and below) turns tokens into a checked parse tree: every name is
% resolved to its declaration and every expression carries its width, so that record emission
% (vt_emit_module and below) needs no lookup and no check. A declaration holds an unbound
% handle variable that every use of the name shares; making the declaration's record binds it.
%
% The engine keeps a choice point for every call whose clause is not the last of its directory
% chain (which other predicates share), and keeps the frames and global cells such a point
% protects: clauses that must not backtrack hold a cut, facts included, and the loops over
% modules, declarations and statements cut after each item.
%
% The engine's dialect has no operators: arithmetic goes through plus/minus/divide/mod, and a
% choice commits with a cut in the clause chosen by its first tokens, so that a broken source
% gives one message, never a second one from another parse.

% ---------------------------------------------------------------- driver entry

vt_main :-
    atom_value_set(vt_failed, no),
    atom_value_set(vt_depth, 0),
    atom_value_read(mode_flg, Mode),
    vt_mode(Mode),
    atom_value_read(file_name, File),
    vt_run(File).

vt_mode(sim) :- !.
% Synthesis: the back end of vorn_synth.pl, which the synthesizers' images hold.
vt_mode(exp) :- vs_present, !, vs_start.
vt_mode(exp) :- !, display('Error: this image holds no synthesis program.'), nl, fail.
vt_mode(Mode) :- display('Error: translation mode '), display(Mode),
    display(' is not available yet.'), nl, fail.

vt_run(File) :- vorn_see(File), !,
    vorn_get_token(Tokens),
    vt_front(Tokens),
    search5,
    vorn_seen,
    vt_finish.
vt_run(File) :- display('Error: cannot open '), display(File), display('.'), nl, fail.

vt_front(Tokens) :- vt_design(Tokens, []), !.
vt_front(_) :- vt_error(['syntax error']).

% Each module goes to the back end as soon as it is read, so that only the interfaces of the
% modules before it stay on the global stack: the collector takes back the rest. A source that
% fails later leaves records behind, which vornread drops with the classes they belong to.
% Done holds the modules read before it; Iface is what the modules after it see of it.
vt_back(Module, Done, Iface) :- vt_synthesis, !, vs_module(Module, Done, Iface).
vt_back(mod(Name, Decls, Stmts), _, mod(Name, Decls, none)) :-
    vt_emit_module(mod(Name, Decls, Stmts)).

vt_finish :- vt_synthesis, !, vs_finish.
vt_finish.

vt_synthesis :- atom_value_read(mode_flg, M), vt_same(M, exp).

% A construct that has no gate-level form stops a synthesis at its source position.
vt_hardware(_) :- vt_synthesis, !, fail.
vt_hardware(_).
vt_hardware_or_refuse(What) :- vt_hardware(What), !.
vt_hardware_or_refuse(What) :- vt_error([What, ' has no gate-level form: synthesis refuses it']).

% One message per translation, at the reader's position (just after the last token read).
vt_error(_) :- atom_value_read(vt_failed, F), vt_is_yes(F), !, fail.
vt_error(Words) :- atom_value_set(vt_failed, yes),
    display('Error: '), vt_say(Words), nl, vorn_point, fail.

vt_is_yes(yes).

vt_say([]) :- !.
vt_say([k(K, N)|L]) :- !, display(K), display(' '), display(N), vt_say(L).
vt_say([W|L]) :- display(W), vt_say(L).

% ---------------------------------------------------------------- front end: modules

% vt_design(Tokens, Done): Done holds the interfaces of the modules read so far, which the
% module being read may instantiate. The modules go in batches of about 2000 declarations and
% statements: the cut after a batch lets the collector take back what the batch left behind
% (it only compacts the cells made since the clause doing the cut was entered).
vt_design([], []) :- !, vt_error(['the source holds no module']).
vt_design([], _) :- !.
vt_design(S0, Done) :- vt_batch(S0, S, Done, Done1, 0), !, vt_design(S, Done1).

vt_batch(S, S, Done, Done, K) :- bigger(K, 2000), !.
vt_batch([], [], Done, Done, _) :- !.
vt_batch([module|S0], S, Done, Done2, K) :- !,
    vt_module(S0, S1, Name, Decls, Stmts, Done), !,
    vt_back(mod(Name, Decls, Stmts), Done, Iface), !,
    vt_count(Decls, K, K1), vt_count(Stmts, K1, K2), plus(K2, 1, K3),
    vt_batch(S1, S, [Iface|Done], Done2, K3).
vt_batch([T|_], _, _, _, _) :- vt_error(['module expected, found ', T]).

vt_module(S0, S, Name, Decls, Stmts, Done) :-
    vt_name(S0, S1, Name),
    vt_new_module(Name, Done),
    vt_expect(';', S1, S2),
    atom_value_set(vt_nested, no),
    atom_value_set(vt_stage, no),
    vt_same(Owner, mod(Name)), search1(512, Owner, T),
    vt_decls(S2, S3, Decls, T, Done),
    vt_stmts(S3, S4, T, Stmts),
    vt_expect(end, S4, S).

vt_new_module(Name, Done) :- vt_find_mod(Name, Done, _), !,
    vt_error(['module ', Name, ' is defined twice']).
vt_new_module(_, _).

vt_find_mod(N, [M|_], M) :- vt_mod_name(M, N), !.
vt_find_mod(N, [_|L], M) :- vt_find_mod(N, L, M).
vt_mod_name(mod(N, _, _), N).

vt_member(X, [X|_]) :- !.
vt_member(X, [_|L]) :- vt_member(X, L).

vt_expect(T, [T|S], S) :- !.
vt_expect(T, [], _) :- !, vt_error([T, ' expected, found the end of the source']).
vt_expect(T, [U|_], _) :- vt_error([T, ' expected, found ', U]).

vt_name([N|S], S, N) :- atom(N), vt_identifier(N), !.
vt_name([], _, _) :- !, vt_error(['name expected, found the end of the source']).
vt_name([T|_], _, _) :- vt_error(['name expected, found ', T]).

% Identifiers are atoms that are neither symbols nor keywords.
vt_identifier(N) :- vt_keyword(N), !, fail.
vt_identifier(N) :- alpha_name(N).

vt_keyword(module). vt_keyword(end). vt_keyword(input). vt_keyword(output).
vt_keyword(inout). vt_keyword(wire). vt_keyword(reg). vt_keyword(ram).
vt_keyword(if). vt_keyword(then). vt_keyword(elsif). vt_keyword(else).
vt_keyword(any). vt_keyword(also). vt_keyword(par). vt_keyword(const).
vt_keyword(decode). vt_keyword(encode). vt_keyword(sext). vt_keyword(sub).
vt_keyword(stage). vt_keyword(task). vt_keyword(state). vt_keyword(goto). vt_keyword(done).
vt_keyword(start). vt_keyword(instr). vt_keyword(invoke).
vt_keyword(segment). vt_keyword(call). vt_keyword(return). vt_keyword(relay).

% ---------------------------------------------------------------- front end: declarations

% A declaration: d(Kind, Name, Width, Extra, Handle); Extra is the initial value of a register
% (none or k(Chunks)) and the length of a ram. Decls is built in source order; the search table
% T (Env below) holds the declarations before it for the checks of names.
vt_decls([stage|S0], S, [D|Decls], T, Done) :- !,
    vt_decl(stage, S0, S1, [D], T, Done),
    vt_decls(S1, S, Decls, T, Done).
vt_decls([instr|S0], S, [D|Decls], T, Done) :- !, vt_hardware_or_refuse('an instruction terminal'),
    vt_instr(33853, S0, S1, D, T), vt_decls(S1, S, Decls, T, Done).
vt_decls([input, instr|S0], S, [D|Decls], T, Done) :- !,
    vt_hardware_or_refuse('an instruction terminal'),
    vt_instr(34109, S0, S1, D, T), vt_decls(S1, S, Decls, T, Done).
vt_decls([output, instr|S0], S, [D|Decls], T, Done) :- !,
    vt_hardware_or_refuse('an instruction terminal'),
    vt_instr(34365, S0, S1, D, T), vt_decls(S1, S, Decls, T, Done).
vt_decls([inout|_], _, _, _, _) :- vt_synthesis, !,
    vt_hardware_or_refuse('a bidirectional terminal').
vt_decls([K|S0], S, Decls, T, Done) :- vt_decl_kind(K), !,
    vt_decl(K, S0, S1, New, T, Done),
    vt_append(New, Rest, Decls), !,
    vt_declare(New, T),
    vt_decls(S1, S, Rest, T, Done).
vt_decls(S, S, [], _, _).

% The names of a module are kept in a search table of the engine (T), so that a lookup costs
% neither a scan nor global cells. The table holds links to the declarations: a declaration is
% entered after the last cut that could move it (the collector moves the cells made since the
% clause doing the cut was entered), and the table is not read once its module is read.
vt_declare([], _) :- !.
vt_declare([D|L], T) :- vt_decl_name(D, N), search2(T, N, D), !, vt_declare(L, T).

vt_decl_kind(input). vt_decl_kind(output). vt_decl_kind(inout). vt_decl_kind(wire).
vt_decl_kind(reg). vt_decl_kind(ram). vt_decl_kind(sub). vt_decl_kind(stage).

% A stage: its tasks, then its states, each with the statements it runs while it is the current
% state; the first state is the initial one. A goto names a state of the stage, which may come
% after it: the names are resolved when the stage ends.
% The stage is declared before its states, whose statements may name it.
vt_decl(stage, S0, S, [D], Env, _) :- !,
    vt_name(S0, S1, Name), vt_fresh(Name, Env, []), vt_expect(';', S1, S2),
    vt_tasks(S2, S3, Env, Tasks, []),
    vt_same(D, d(stage, Name, 0, stage(Tasks, States, Segs), Handle)),
    vt_declare([D], Env),
    atom_value_set(vt_stage, yes),
    vt_states(S3, S4, Env, States, []),
    vt_segments(S4, S5, Env, Segs, []),
    atom_value_set(vt_stage, no),
    vt_expect(end, S5, S),
    vt_has_state(States, k(stage, Name)),
    vt_bind_gotos_states(States, ctx(States, Segs, main), k(stage, Name), Handle),
    vt_bind_segments(Segs, Segs, Handle).

% A segment: states of its own, entered by a call from a state of its stage, which names the
% state to go on with; a return goes there. Its first state is its entry state.
vt_segments([segment|S0], S, Env, [sg(N, States, H)|Ss], Seen) :- !,
    vt_hardware_or_refuse('a segment'),
    vt_name(S0, S1, N), vt_fresh(N, [], Seen), vt_expect(';', S1, S2),
    vt_states(S2, S3, Env, States, []), vt_expect(end, S3, S4),
    vt_has_state(States, k(segment, N)),
    vt_segments(S4, S, Env, Ss, [N|Seen]).
vt_segments(S, S, _, [], _).

vt_bind_segments([], _, _) :- !.
vt_bind_segments([sg(N, States, H)|L], Segs, G) :-
    vt_bind_gotos_states(States, ctx(States, Segs, seg(H)), k(segment, N), G),
    vt_bind_segments(L, Segs, G).

vt_segment(T, [sg(T, _, H)|_], _, H) :- !.
vt_segment(T, [], N, _) :- !, vt_error([N, ' has no segment ', T]).
vt_segment(T, [_|L], N, H) :- vt_segment(T, L, N, H).

% A task may name arguments: registers or terminals of the module that each start of the task
% writes.
vt_tasks([task|S0], S, Env, [t(N, Args, Handle)|Ts], Seen) :- !,
    vt_name(S0, S1, N), vt_fresh(N, [], Seen),
    vt_task_args(S1, S2, Env, Args), vt_expect(';', S2, S3), vt_tasks(S3, S, Env, Ts, [N|Seen]).
vt_tasks(S, S, _, [], _).

vt_task_args(['('|S0], S, Env, [D|Ds]) :- !, vt_hardware_or_refuse('a task argument'),
    vt_task_arg(S0, S1, Env, D),
    vt_more_task_args(S1, S2, Env, Ds), vt_expect(')', S2, S).
vt_task_args(S, S, _, []).
vt_more_task_args([','|S0], S, Env, [D|Ds]) :- !, vt_task_arg(S0, S1, Env, D),
    vt_more_task_args(S1, S, Env, Ds).
vt_more_task_args(S, S, _, []).

vt_task_arg(S0, S, Env, D) :- vt_name(S0, S, N), vt_target(N, Env, D), vt_argument_kind(D).
vt_argument_kind(d(reg, _, _, _, _)) :- !.
vt_argument_kind(d(wire, _, _, _, _)) :- !.
vt_argument_kind(d(output, _, _, _, _)) :- !.
vt_argument_kind(d(_, N, _, _, _)) :-
    vt_error(['only a reg, wire or output can be a task argument, not ', N]).

vt_states([state|S0], S, Env, [st(N, B, Handle)|Ss], Seen) :- !,
    vt_name(S0, S1, N), vt_fresh(N, [], Seen), vt_expect(';', S1, S2),
    vt_stmts(S2, S3, Env, B), vt_states(S3, S, Env, Ss, [N|Seen]).
vt_states(S, S, _, [], _).

vt_has_state([_|_], _) :- !.
vt_has_state([], N) :- vt_error([N, ' has no state']).

vt_bind_gotos_states([], _, _, _) :- !.
vt_bind_gotos_states([st(_, B, _)|L], States, N, G) :- vt_bind_gotos(B, States, N, G),
    vt_bind_gotos_states(L, States, N, G).

vt_bind_gotos([], _, _, _) :- !.
vt_bind_gotos([St|L], States, N, G) :- vt_bind_goto(St, States, N, G), vt_bind_gotos(L, States, N, G).

vt_bind_goto(goto(T, G, H), ctx(States, _, _), N, G) :- !, vt_state(T, States, N, H).
vt_bind_goto(call(Sg, Rt, G, SH, RH), ctx(States, Segs, main), N, G) :- !,
    vt_segment(Sg, Segs, N, SH), vt_state(Rt, States, N, RH).
vt_bind_goto(call(_, _, _, _, _), _, _, _) :- !,
    vt_error(['call stands only in a state of a stage, not of a segment']).
vt_bind_goto(ret(_, _), ctx(_, _, main), _, _) :- !,
    vt_error(['return stands only in a state of a segment']).
vt_bind_goto(ret(G, SH), ctx(_, _, seg(SH)), _, G) :- !.
vt_bind_goto(par(B), States, N, G) :- !, vt_bind_gotos(B, States, N, G).
vt_bind_goto(alt(_, Cs, E), States, N, G) :- !, vt_bind_clauses(Cs, States, N, G),
    vt_bind_else(E, States, N, G).
vt_bind_goto(_, _, _, _).

vt_bind_clauses([], _, _, _) :- !.
vt_bind_clauses([cl(_, B)|Cs], States, N, G) :- vt_bind_gotos(B, States, N, G),
    vt_bind_clauses(Cs, States, N, G).
vt_bind_else(none, _, _, _) :- !.
vt_bind_else(B, States, N, G) :- vt_bind_gotos(B, States, N, G).

vt_state(T, [st(T, _, H)|_], _, H) :- !.
vt_state(T, [], N, _) :- !, vt_error([N, ' has no state ', T]).
vt_state(T, [_|L], N, H) :- vt_state(T, L, N, H).

% An instruction terminal: its arguments, then the statements it runs in a step in which it is
% invoked. It is declared after its statements, which therefore cannot invoke it.
vt_instr(Code, S0, S, D, Env) :-
    vt_name(S0, S1, Name), vt_fresh(Name, Env, []),
    vt_instr_args(S1, S2, Env, Args), vt_expect(';', S2, S3),
    atom_value_read(vt_nested, Old), atom_value_set(vt_nested, yes),
    vt_stmts(S3, S4, Env, B),
    atom_value_set(vt_nested, Old),
    vt_expect(end, S4, S),
    vt_same(D, d(instr, Name, 1, instr(Code, Args, B), Handle)),
    vt_declare([D], Env).

vt_instr_args(['('|S0], S, Env, [D|Ds]) :- !, vt_instr_arg(S0, S1, Env, D),
    vt_more_instr_args(S1, S2, Env, Ds), vt_expect(')', S2, S).
vt_instr_args(S, S, _, []).
vt_more_instr_args([','|S0], S, Env, [D|Ds]) :- !, vt_instr_arg(S0, S1, Env, D),
    vt_more_instr_args(S1, S, Env, Ds).
vt_more_instr_args(S, S, _, []).

% An invocation drives its arguments in the step of the invocation: they are terminals.
vt_instr_arg(S0, S, Env, D) :- vt_name(S0, S, N), vt_target(N, Env, D), vt_instr_arg_kind(D).
vt_instr_arg_kind(d(wire, _, _, _, _)) :- !.
vt_instr_arg_kind(d(output, _, _, _, _)) :- !.
vt_instr_arg_kind(d(_, N, _, _, _)) :-
    vt_error(['only a wire or output can be an instruction argument, not ', N]).

% A submodule names a module read before it; its ports are that module's terminals, each with
% a handle variable of its own, found in the submodule once it is made.
vt_decl(sub, S0, S, [d(sub, Name, 0, sub(Class, Ports), Handle)], Env, Done) :- !,
    vt_name(S0, S1, Name), vt_fresh(Name, Env, []), vt_expect(':', S1, S2),
    vt_name(S2, S3, Class), vt_class(Class, Done, Decls), vt_expect(';', S3, S),
    vt_ports(Decls, Ports).

vt_decl(ram, S0, S, [d(ram, Name, W, Len, Handle)], Env, _) :- !,
    vt_name(S0, S1, Name), vt_fresh(Name, Env, []),
    vt_expect('[', S1, S2), vt_number(S2, S3, Len), vt_positive(Len, length),
    vt_expect(']', S3, S4), vt_width(S4, S5, W), vt_expect(';', S5, S).
vt_decl(K, S0, S, Decls, Env, _) :-
    vt_name(S0, S1, N), vt_fresh(N, Env, []),
    vt_more_names(S1, S2, Ns, Env, [N]),
    vt_width(S2, S3, W),
    vt_init(K, W, S3, S4, Init),
    vt_expect(';', S4, S),
    vt_decl_list([N|Ns], K, W, Init, Decls).

vt_class(C, Done, Decls) :- vt_find_mod(C, Done, mod(_, Decls, _)), !.
vt_class(C, _, _) :- vt_error(['unknown module ', C, ' (a module is defined before its use)']).

vt_ports([], []) :- !.
vt_ports([d(K, N, W, _, _)|L], [p(K, N, W, Handle)|Ps]) :- vt_terminal(K), !, vt_ports(L, Ps).
vt_ports([_|L], Ps) :- vt_ports(L, Ps).

vt_terminal(input). vt_terminal(output). vt_terminal(inout). vt_terminal(wire).

vt_port(N, _, Ports, P) :- vt_port_in(N, Ports, P), !.
vt_port(N, Sub, _, _) :- vt_error([Sub, ' has no terminal ', N]).
vt_port_in(N, [P|_], P) :- vt_port_name(P, N), !.
vt_port_in(N, [_|L], P) :- vt_port_in(N, L, P).
vt_port_name(p(_, N, _, _), N).

vt_decl_list([], _, _, _, []) :- !.
% Each declaration gets its own handle variable, named: an anonymous one in a structure would
% not keep a binding.
vt_decl_list([N|Ns], K, W, I, [d(K, N, W, I, Handle)|Ds]) :- vt_decl_list(Ns, K, W, I, Ds).

% The names after the first: Seen is s(Table, Names, Count), the names of the list so far,
% newest first. A long list (thousands of wires in one declaration) also enters them in a
% search table of its own, so that each name is checked without a scan of the ones before it;
% Table is none until then, and again when the engine has no room for the table.
vt_more_names([','|S0], S, Ns, Env, [N]) :- !, vt_more_seen([','|S0], S, Ns, Env, s(none, [N], 1)).
vt_more_names(S, S, [], _, _).

vt_more_seen([','|S0], S, [N|Ns], Env, Seen) :- !, vt_name(S0, S1, N),
    vt_fresh_more(N, Env, Seen, Seen1),
    vt_more_seen(S1, S, Ns, Env, Seen1).
vt_more_seen(S, S, [], _, _).

vt_fresh_more(N, Env, _, _) :- vt_lookup(N, Env, _), !, vt_error([N, ' is declared twice']).
vt_fresh_more(N, _, s(T0, L, C), s(T, [N|L], C1)) :- vt_not_seen(N, T0, L, T1), !,
    plus(C, 1, C1), vt_seen_table(C1, [N|L], T1, T).
vt_fresh_more(N, _, _, _) :- vt_error([N, ' is declared twice']).

vt_not_seen(N, T, _, T) :- integer(T), vt_same(O, seen(N)), search2(T, N, O), !.
vt_not_seen(N, T, _, _) :- integer(T), search3(T, N, _), !, fail.
vt_not_seen(N, _, L, _) :- vt_member(N, L), !, fail.
vt_not_seen(_, _, _, none).

% The builtins take the owner and the entries as bound variables, not as terms written in
% the call.
vt_seen_table(64, L, none, T) :- vt_same(O, seen(L)), search1(4096, O, T0), vt_enter_seen(L, T0),
    !, vt_same(T, T0).
vt_seen_table(_, _, T, T).

vt_enter_seen([], _) :- !.
vt_enter_seen([N|L], T) :- vt_same(O, seen(N)), search2(T, N, O), vt_enter_seen(L, T).

vt_fresh(N, Env, _) :- vt_lookup(N, Env, _), !, vt_error([N, ' is declared twice']).
vt_fresh(N, _, Seen) :- vt_member(N, Seen), !, vt_error([N, ' is declared twice']).
vt_fresh(_, _, _).

vt_lookup(N, T, D) :- integer(T), search3(T, N, D), !.

vt_decl_name(d(_, N, _, _, _), N).

vt_width([':'|S0], S, W) :- !, vt_number(S0, S, W), vt_positive(W, width), vt_not_too_wide(W).
vt_width(S, S, 1).

% A value of the design model holds at most 32767 bits.
vt_not_too_wide(W) :- bigger(W, 32767), !,
    vt_error(['a value of ', W, ' bits is wider than the largest, 32767 bits']).
vt_not_too_wide(_).

vt_positive(0, What) :- !, vt_error([What, ' must be at least 1']).
vt_positive(_, _).

% Numbers are copied out of the token list into integers of the translator's own.
vt_number([N|S], S, V) :- integer(N), !, plus(N, 0, V).
vt_number([], _, _) :- !, vt_error(['number expected, found the end of the source']).
vt_number([T|_], _, _) :- vt_error(['number expected, found ', T]).

vt_init(reg, W, ['='|S0], S, k(C)) :- !, vt_literal(S0, S, LW, C0), vt_fit(C0, LW, W, C).
vt_init(K, _, ['='|_], _, _) :- !, vt_error(['only a reg takes an initial value, not ', K]).
vt_init(_, _, S, S, none).

% A literal: a decimal number or a based bit string, as width and 16-bit chunks (lowest first).
vt_literal([const, N|S0], S, W, C) :- !, plus(N, 0, W), vt_chunks_of(W, S0, S, C).
vt_literal([N|S], S, W, C) :- integer(N), !, vt_decimal(N, W, C).
vt_literal([T|_], _, _, _) :- vt_error(['literal expected, found ', T]).
vt_literal([], _, _, _) :- vt_error(['literal expected, found the end of the source']).

vt_chunks_of(W, S0, S, C) :- vt_chunk_count(W, N), vt_take(N, S0, S, C).
vt_take(0, S, S, []) :- !.
vt_take(N, [X|S0], S, [Y|C]) :- plus(X, 0, Y), minus(N, 1, M), vt_take(M, S0, S, C).

vt_chunk_count(W, N) :- plus(W, 15, X), divide(X, 16, N).

vt_decimal(N0, W, C) :- plus(N0, 0, N), vt_bits(N, 0, W0), vt_at_least1(W0, W), vt_split(N, C).
vt_bits(0, W, W) :- !.
vt_bits(N, W0, W) :- divide(N, 2, M), plus(W0, 1, W1), vt_bits(M, W1, W).
vt_at_least1(0, 1) :- !.
vt_at_least1(W, W).
vt_split(N, [N]) :- bigger(65536, N), !.
vt_split(N, [L, H]) :- mod(N, 65536, L), divide(N, 65536, H).

% vt_fit(Chunks, LitWidth, Width, Fitted): the chunks of a literal brought to Width, refused when
% the value needs more bits.
vt_fit(C0, _, W, C) :- vt_chunk_count(W, N), vt_fit_n(N, C0, C, W), !.
vt_fit(_, LW, W, _) :- vt_error(['a literal of ', LW, ' bits does not fit ', W, ' bits']).

vt_fit_n(0, Rest, [], _) :- !, vt_zeros(Rest).
vt_fit_n(1, [X|Rest], [X], W) :- !, vt_zeros(Rest), vt_top_fits(X, W).
vt_fit_n(1, [], [0], _) :- !.
vt_fit_n(N, [X|Rest], [X|C], W) :- !, minus(N, 1, M), minus(W, 16, W1), vt_fit_n(M, Rest, C, W1).
vt_fit_n(N, [], [0|C], W) :- minus(N, 1, M), minus(W, 16, W1), vt_fit_n(M, [], C, W1).

vt_zeros([]) :- !.
vt_zeros([0|L]) :- vt_zeros(L).

% The top chunk of a width-W value holds W mod 16 bits (16 when W is a multiple of 16).
vt_top_fits(X, W) :- mod(W, 16, B), vt_top_limit(B, Lim), bigger(Lim, X).
vt_top_limit(0, 65536) :- !.
vt_top_limit(B, Lim) :- exp2(B, Lim).

% ---------------------------------------------------------------- front end: statements

% Statements up to a closing keyword (end, elsif, also, else), which stays unread.
vt_stmts([T|S], [T|S], _, []) :- vt_closing(T), !.
vt_stmts([], [], _, []) :- !.
vt_stmts(S0, S, Env, [St|Ss]) :- vt_stmt(S0, S1, Env, St), !, vt_stmts(S1, S, Env, Ss).

vt_closing(end). vt_closing(elsif). vt_closing(also). vt_closing(else). vt_closing(state). vt_closing(segment).

% Connections to submodules stand at the top of a module: the flag says a compound statement is
% being read.
% Compound statements nest at most 200 deep, so that no source can exhaust the engine's stacks.
vt_stmt([K|S0], S, Env, St) :- vt_compound(K), !,
    atom_value_read(vt_nested, Old), atom_value_set(vt_nested, yes),
    atom_value_read(vt_depth, D), plus(D, 1, D1), vt_not_too_deep(D1, statement),
    atom_value_set(vt_depth, D1),
    vt_compound_stmt([K|S0], S, Env, St),
    atom_value_set(vt_depth, D),
    atom_value_set(vt_nested, Old).
vt_stmt([goto|S0], S, _, goto(N, Stage, State)) :- !, vt_in_stage(goto),
    vt_name(S0, S1, N), vt_expect(';', S1, S).
vt_stmt([done|S0], S, _, ex([pack(53825, 0, 0), 0, 0])) :- !, vt_in_stage(done),
    vt_expect(';', S0, S).
vt_stmt([call|S0], S, _, call(Sg, Rt, Stage, Seg, State)) :- !, vt_in_stage(call),
    vt_name(S0, S1, Sg), vt_expect(then, S1, S2), vt_name(S2, S3, Rt), vt_expect(';', S3, S).
vt_stmt([return|S0], S, _, ret(Stage, Seg)) :- !, vt_in_stage(return), vt_expect(';', S0, S).
% A relay starts a task like start and ends the active tasks of the stage it stands in.
vt_stmt([relay|S0], S, Env, ex([pack(53315, K, 0), 0, H|Words])) :- !, vt_in_stage(relay),
    vt_hardware_or_refuse('a task relay'),
    vt_name(S0, S1, G), vt_target(G, Env, D), vt_expect('.', S1, S2), vt_name(S2, S3, T),
    vt_task(D, T, Args, H), vt_start_args(S3, S4, Env, k(task, T), Args, Words, 1, K),
    vt_expect(';', S4, S).
% The operand count of the generate operation is the argument count plus its two words (the
% record builtin counts the operands as written: the model's shorthand 15 does not pass it).
vt_stmt([start|S0], S, Env, ex([pack(53314, K, 0), 0, H|Words])) :- !,
    vt_name(S0, S1, G), vt_target(G, Env, D), vt_expect('.', S1, S2), vt_name(S2, S3, T),
    vt_task(D, T, Args, H), vt_start_args(S3, S4, Env, k(task, T), Args, Words, 1, K),
    vt_expect(';', S4, S).
% An invocation is an invoke-and-read of the instruction terminal itself (the simulator reads
% the terminal it names first once the invocation is done): the terminal twice, then one value
% per argument.
vt_stmt([invoke|S0], S, Env, ex([pack(53316, K, 0), H, H|Words])) :- !,
    vt_hardware_or_refuse('an invocation'),
    vt_name(S0, S1, N), vt_target(N, Env, D), vt_instr_of(D, Args, H),
    vt_start_args(S1, S2, Env, k(instruction, N), Args, Words, 1, K),
    vt_expect(';', S2, S).

% The values of a start, one per argument of the task, each as wide as its argument at most.
vt_start_args(['('|S0], S, Env, T, [A|As], Words, K0, K) :- !,
    vt_start_arg(S0, S1, Env, A, Words, Rest), plus(K0, 1, K1),
    vt_more_start_args(S1, S2, Env, T, As, Rest, K1, K), vt_expect(')', S2, S).
vt_start_args(S, S, _, _, [], [], K, K) :- !.
vt_start_args(_, _, _, T, _, _, _, _) :- vt_error([T, ' takes arguments']).
vt_more_start_args([','|S0], S, Env, T, [A|As], Words, K0, K) :- !,
    vt_start_arg(S0, S1, Env, A, Words, Rest), plus(K0, 1, K1),
    vt_more_start_args(S1, S, Env, T, As, Rest, K1, K).
vt_more_start_args(S, S, _, _, [], [], K, K) :- vt_not_comma(S), !.
vt_more_start_args(_, _, _, T, [], _, _, _) :- !, vt_error([T, ' takes fewer arguments']).
vt_more_start_args(_, _, _, T, _, _, _, _) :- vt_error([T, ' takes more arguments']).

vt_not_comma([','|_]) :- !, fail.
vt_not_comma(_).

vt_start_arg(S0, S, Env, d(_, N, W, _, _), Words, Rest) :- vt_expr(S0, S, Env, 0, E0),
    vt_to_width(E0, W, N, E), vt_ops(E, Words, Rest, 0, _), !.
vt_stmt([N|S0], S, Env, St) :- atom(N), vt_identifier(N), !,
    vt_target(N, Env, D), vt_assign(D, S0, S, Env, St).
vt_stmt([T|_], _, _, _) :- vt_error(['statement expected, found ', T]).

vt_in_stage(_) :- atom_value_read(vt_stage, F), vt_is_yes(F), !.
vt_in_stage(K) :- vt_error([K, ' stands only in a state of a stage']).

vt_task(d(stage, _, _, stage(Tasks, _, _), _), T, A, H) :- vt_task_in(T, Tasks, A, H), !.
vt_task(d(stage, G, _, _, _), T, _, _) :- !, vt_error(['stage ', G, ' has no task ', T]).
vt_task(d(_, G, _, _, _), _, _, _) :- vt_error([G, ' is not a stage']).
vt_task_in(T, [t(T, A, H)|_], A, H) :- !.
vt_task_in(T, [_|L], A, H) :- vt_task_in(T, L, A, H).

vt_instr_of(d(instr, _, _, instr(_, Args, _), H), Args, H) :- !.
vt_instr_of(d(_, N, _, _, _), _, _) :- vt_error([N, ' is not an instruction terminal']).

vt_compound(if). vt_compound(any). vt_compound(par).

vt_compound_stmt([if|S0], S, Env, alt(41846, [cl(C, B)|Cs], E)) :- !,
    vt_cond(S0, S1, Env, C), vt_expect(then, S1, S2), vt_stmts(S2, S3, Env, B),
    vt_clauses(elsif, S3, S4, Env, Cs), vt_else(S4, S5, Env, E), vt_expect(end, S5, S).
vt_compound_stmt([any|S0], S, Env, alt(42102, [cl(C, B)|Cs], E)) :- !,
    vt_cond(S0, S1, Env, C), vt_expect(then, S1, S2), vt_stmts(S2, S3, Env, B),
    vt_clauses(also, S3, S4, Env, Cs), vt_else(S4, S5, Env, E), vt_expect(end, S5, S).
vt_compound_stmt([par|S0], S, Env, par(B)) :- vt_stmts(S0, S1, Env, B), vt_expect(end, S1, S).

vt_clauses(K, [K|S0], S, Env, [cl(C, B)|Cs]) :- !,
    vt_cond(S0, S1, Env, C), vt_expect(then, S1, S2), vt_stmts(S2, S3, Env, B),
    vt_clauses(K, S3, S, Env, Cs).
vt_clauses(_, S, S, _, []).

vt_else([else|S0], S, Env, B) :- !, vt_stmts(S0, S, Env, B).
vt_else(S, S, _, none).

vt_cond(S0, S, Env, C) :- vt_expr(S0, S, Env, 0, C0), vt_one_bit(C0), vt_words(C0, C).
vt_one_bit(n(1, _)) :- !.
vt_one_bit(n(W, _)) :- vt_error(['a condition must be 1 bit wide, not ', W]).

vt_target(N, Env, D) :- vt_lookup(N, Env, D), !.
vt_target(N, _, _) :- vt_error(['unknown identifier ', N]).

vt_assign(d(ram, N, W, _, H), ['['|S0], S, Env, wm(H, A, E)) :- !,
    vt_expr(S0, S1, Env, 0, A0), vt_words(A0, A), vt_expect(']', S1, S2), vt_expect(':=', S2, S3),
    vt_expr(S3, S4, Env, 0, E0), vt_to_width(E0, W, N, E1), vt_words(E1, E), vt_expect(';', S4, S).
vt_assign(d(sub, N, _, sub(_, Ports), _), ['.', P|S0], S, Env, wp(N, PH, E)) :- !,
    vt_port(P, N, Ports, p(K, _, W, PH)), vt_port_writable(K, N, P), vt_top_connection(N, P),
    vt_expect(':=', S0, S1), vt_expr(S1, S2, Env, 0, E0), vt_to_width(E0, W, P, E1),
    vt_words(E1, E), vt_expect(';', S2, S).
vt_assign(d(sub, N, _, _, _), _, _, _, _) :- !,
    vt_error(['a terminal of ', N, ' is written as ', N, '.terminal']).
vt_assign(d(ram, N, _, _, _), _, _, _, _) :- !, vt_error(['ram ', N, ' is written as ', N, '[address]']).
vt_assign(d(input, N, _, _, _), _, _, _, _) :- !, vt_error(['input ', N, ' cannot be written']).
vt_assign(d(instr, N, _, _, _), _, _, _, _) :- !,
    vt_error(['instruction ', N, ' is invoked, not written']).
vt_assign(d(K, N, W, _, H), S0, S, Env, wr(Code, H, E)) :-
    vt_write_code(K, Code),
    vt_expect(':=', S0, S1), vt_expr(S1, S2, Env, 0, E0), vt_to_width(E0, W, N, E1),
    vt_words(E1, E), vt_expect(';', S2, S).

vt_port_writable(input, _, _) :- !.
vt_port_writable(inout, _, _) :- !.
vt_port_writable(_, N, P) :- vt_error(['only an input or inout of ', N, ' can be connected, not ', P]).

vt_top_connection(N, P) :- atom_value_read(vt_nested, F), vt_is_yes(F), !,
    vt_error(['the connection of ', N, '.', P, ' must stand at the top of the module']).
vt_top_connection(_, _).

vt_write_code(reg, 53796) :- !.
vt_write_code(_, 53794).

% The value written must not be wider than its target; a narrower one is zero-extended.
vt_to_width(n(W, X), W, _, n(W, X)) :- !.
vt_to_width(n(V, _), W, N, _) :- bigger(V, W), !,
    vt_error(['width mismatch: ', N, ' is ', W, ' bits wide, the value ', V]).
vt_to_width(E, W, _, X) :- vt_extend(E, W, X).

% An operator chain (a + b + ...) holds at most 1000 operators.
vt_chain(K, _) :- bigger(K, 1000), !, vt_error(['expression too long (more than 1000 operators)']).
vt_chain(K, K1) :- plus(K, 1, K1).

vt_not_too_deep(D, What) :- bigger(D, 200), !, vt_error([What, ' nested too deeply']).
vt_not_too_deep(_, _).

% ---------------------------------------------------------------- front end: expressions

% An expression is n(Width, Operation); D counts the nesting, bounded so that no source can
% exhaust the engine's stacks.
vt_expr(_, _, _, D, _) :- bigger(D, 200), !, vt_not_too_deep(D, expression).
vt_expr(S0, S, Env, D, E) :- vt_e2(S0, S1, Env, D, A), vt_e1r(S1, S, Env, D, A, E, 0).

vt_e1r(['|'|S0], S, Env, D, A, E, K) :- !, vt_chain(K, K1),
    vt_e2(S0, S1, Env, D, B), vt_bin(53762, A, B, C),
    vt_e1r(S1, S, Env, D, C, E, K1).
vt_e1r(S, S, _, _, E, E, _).

vt_e2(S0, S, Env, D, E) :- vt_e3(S0, S1, Env, D, A), vt_e2r(S1, S, Env, D, A, E, 0).
vt_e2r(['^'|S0], S, Env, D, A, E, K) :- !, vt_chain(K, K1),
    vt_e3(S0, S1, Env, D, B), vt_bin(53763, A, B, C),
    vt_e2r(S1, S, Env, D, C, E, K1).
vt_e2r(S, S, _, _, E, E, _).

vt_e3(S0, S, Env, D, E) :- vt_e4(S0, S1, Env, D, A), vt_e3r(S1, S, Env, D, A, E, 0).
vt_e3r(['&'|S0], S, Env, D, A, E, K) :- !, vt_chain(K, K1),
    vt_e4(S0, S1, Env, D, B), vt_bin(53761, A, B, C),
    vt_e3r(S1, S, Env, D, C, E, K1).
vt_e3r(S, S, _, _, E, E, _).

% Equality and order compare without chaining.
vt_e4(S0, S, Env, D, E) :- vt_e5(S0, S1, Env, D, A), vt_e4r(S1, S, Env, D, A, E).
vt_e4r(['=='|S0], S, Env, D, A, E) :- !, vt_e5(S0, S, Env, D, B), vt_eq(A, B, E).
vt_e4r(['!', '='|S0], S, Env, D, A, n(1, u(53506, E))) :- !, vt_e5(S0, S, Env, D, B), vt_eq(A, B, E).
vt_e4r(S, S, _, _, E, E).

vt_e5(S0, S, Env, D, E) :- vt_e6(S0, S1, Env, D, A), vt_e5r(S1, S, Env, D, A, E).
vt_e5r(['<', '='|S0], S, Env, D, A, n(1, u(53506, E))) :- !, vt_e6(S0, S, Env, D, B), vt_lt(B, A, E).
vt_e5r(['>', '='|S0], S, Env, D, A, n(1, u(53506, E))) :- !, vt_e6(S0, S, Env, D, B), vt_lt(A, B, E).
vt_e5r(['<'|S0], S, Env, D, A, E) :- !, vt_e6(S0, S, Env, D, B), vt_lt(A, B, E).
vt_e5r(['>'|S0], S, Env, D, A, E) :- !, vt_e6(S0, S, Env, D, B), vt_lt(B, A, E).
vt_e5r(S, S, _, _, E, E).

% Shifts: the result has the width of the value shifted.
vt_e6(S0, S, Env, D, E) :- vt_e7(S0, S1, Env, D, A), vt_e6r(S1, S, Env, D, A, E, 0).
vt_e6r(['<<'|S0], S, Env, D, n(W, X), E, K) :- !, vt_chain(K, K1), vt_e7(S0, S1, Env, D, B),
    vt_e6r(S1, S, Env, D, n(W, b(53769, B, n(W, X))), E, K1).
vt_e6r(['>>'|S0], S, Env, D, n(W, X), E, K) :- !, vt_chain(K, K1), vt_e7(S0, S1, Env, D, B),
    vt_e6r(S1, S, Env, D, n(W, b(53767, B, n(W, X))), E, K1).
vt_e6r(S, S, _, _, E, E, _).

vt_e7(S0, S, Env, D, E) :- vt_e8(S0, S1, Env, D, A), vt_e7r(S1, S, Env, D, A, E, 0).
vt_e7r(['+'|S0], S, Env, D, A, E, K) :- !, vt_chain(K, K1),
    vt_e8(S0, S1, Env, D, B), vt_bin(53764, A, B, C),
    vt_e7r(S1, S, Env, D, C, E, K1).
vt_e7r(['-'|S0], S, Env, D, A, E, K) :- !, vt_chain(K, K1),
    vt_e8(S0, S1, Env, D, B), vt_sub(A, B, C),
    vt_e7r(S1, S, Env, D, C, E, K1).
vt_e7r(S, S, _, _, E, E, _).

% Prefix operators.
vt_e8(_, _, _, D, _) :- bigger(D, 200), !, vt_not_too_deep(D, expression).
% The reader makes one symbol of "||": in front of an operand it is two or-reductions, as "&&"
% is two and-reductions.
vt_e8(['||'|S0], S, Env, D, E) :- !, vt_e8(['|', '|'|S0], S, Env, D, E).
vt_e8([Op|S0], S, Env, D, E) :- vt_prefix(Op), !, plus(D, 1, D1),
    vt_e8(S0, S, Env, D1, A), vt_prefix_node(Op, A, E).
vt_e8(S0, S, Env, D, E) :- vt_primary(S0, S1, Env, D, A), vt_postfix(S1, S, D, A, E).

vt_prefix('~'). vt_prefix('!'). vt_prefix('-'). vt_prefix('&'). vt_prefix('|'). vt_prefix('^').

vt_prefix_node('~', n(W, X), n(W, u(53506, n(W, X)))) :- !.
vt_prefix_node('!', n(W, X), n(W, u(53506, n(W, X)))) :- !.
vt_prefix_node('-', n(W, X), E) :- !, vt_add1(n(W, u(53506, n(W, X))), E).
vt_prefix_node('&', A, n(1, u(53508, A))) :- !.
vt_prefix_node('|', A, n(1, u(53509, A))) :- !.
vt_prefix_node('^', A, n(1, u(53510, A))).

vt_primary([const, N|S0], S, _, _, n(W, k(C))) :- !, plus(N, 0, W), vt_chunks_of(W, S0, S, C).
vt_primary([N|S], S, _, _, n(W, k(C))) :- integer(N), !, vt_decimal(N, W, C).
vt_primary(['('|S0], S, Env, D, E) :- !, plus(D, 1, D1),
    vt_expr(S0, S1, Env, D1, E), vt_expect(')', S1, S).
vt_primary(['{'|S0], S, Env, D, E) :- !, plus(D, 1, D1),
    vt_expr(S0, S1, Env, D1, A), vt_concat_rest(S1, S, Env, D1, A, E).
vt_primary([decode|S0], S, Env, D, n(W, u(53511, A))) :- !, vt_call1(S0, S, Env, D, A),
    vt_decode_width(A, W).
vt_primary([encode|S0], S, Env, D, n(W, u(53512, n(V, X)))) :- !,
    vt_call1(S0, S, Env, D, n(V, X)), vt_encode_width(V, W).
vt_primary([sext|S0], S, Env, D, n(W, b(53785, n(16, k([W])), A))) :- !, plus(D, 1, D1),
    vt_expect('(', S0, S1), vt_number(S1, S2, W), vt_positive(W, width), vt_not_too_wide(W),
    vt_expect(',', S2, S3), vt_expr(S3, S4, Env, D1, A), vt_expect(')', S4, S).
vt_primary([N|S0], S, Env, D, E) :- atom(N), vt_identifier(N), !,
    vt_target(N, Env, Decl), vt_use(Decl, S0, S, Env, D, E).
vt_primary([], _, _, _, _) :- !, vt_error(['expression expected, found the end of the source']).
vt_primary([T|_], _, _, _, _) :- vt_error(['expression expected, found ', T]).

vt_call1(S0, S, Env, D, A) :- plus(D, 1, D1),
    vt_expect('(', S0, S1), vt_expr(S1, S2, Env, D1, A), vt_expect(')', S2, S).

% decode gives one bit per value of its operand; encode the index of the highest set bit under
% a top bit that the design model's encoder sets when no bit is set.
vt_decode_width(n(V, _), W) :- bigger(15, V), !, exp2(V, W).
vt_decode_width(n(V, _), _) :- vt_error(['decode takes at most 14 bits, not ', V]).
vt_encode_width(V, W) :- minus(V, 1, M), vt_bits(M, 0, B), plus(B, 1, W).

vt_concat_rest([','|S0], S, Env, D, A, E) :- !, vt_expr(S0, S1, Env, D, B),
    vt_cat(A, B, C), vt_concat_rest(S1, S, Env, D, C, E).
vt_concat_rest(S0, S, _, _, E, E) :- vt_expect('}', S0, S).

vt_use(d(ram, _, W, _, H), ['['|S0], S, Env, D, n(W, rm(H, A))) :- !, plus(D, 1, D1),
    vt_expr(S0, S1, Env, D1, A), vt_expect(']', S1, S).
vt_use(d(sub, N, _, sub(_, Ports), _), ['.', P|S], S, _, _, n(W, rt(PH))) :- !,
    vt_port(P, N, Ports, p(_, _, W, PH)).
vt_use(d(sub, N, _, _, _), _, _, _, _, _) :- !,
    vt_error(['a terminal of ', N, ' is read as ', N, '.terminal']).
vt_use(d(ram, N, _, _, _), _, _, _, _, _) :- !, vt_error(['ram ', N, ' is read as ', N, '[address]']).
vt_use(d(stage, N, _, _, _), _, _, _, _, _) :- !,
    vt_error(['stage ', N, ' has no value: only terminals, registers and ram words are read']).
vt_use(d(reg, _, W, _, H), S, S, _, _, n(W, rr(H))) :- !.
vt_use(d(_, _, W, _, H), S, S, _, _, n(W, rt(H))).

% Bit and field selection with constant indices: x[i], x[hi:lo].
vt_postfix(['['|S0], S, D, n(W, X), E) :- !, vt_not_too_deep(D, expression), plus(D, 1, D1),
    vt_number(S0, S1, Hi), vt_field_low(S1, S2, Hi, Lo),
    vt_expect(']', S2, S3), vt_in_range(Hi, W), vt_in_range(Lo, W), vt_field(Hi, Lo, n(W, X), F),
    vt_postfix(S3, S, D1, F, E).
vt_postfix(S, S, _, E, E).

vt_field_low([':'|S0], S, _, Lo) :- !, vt_number(S0, S, Lo).
vt_field_low(S, S, Hi, Hi).

vt_in_range(I, W) :- bigger(W, I), !.
vt_in_range(I, W) :- vt_error(['bit ', I, ' is outside a value of ', W, ' bits']).

vt_field(Hi, Lo, _, _) :- bigger(Lo, Hi), !,
    vt_error(['field [', Hi, ':', Lo, '] must name its high bit first']).
vt_field(Hi, Lo, A, n(W, s(n(16, k([Hi])), n(16, k([Lo])), A))) :- minus(Hi, Lo, M), plus(M, 1, W).

% ---------------------------------------------------------------- front end: lowering

% Two operands of a bitwise operation or an add are brought to the larger width.
vt_bin(Code, A, B, n(W, b(Code, A1, B1))) :- vt_common(A, B, W, A1, B1).

vt_common(n(Wa, X), n(Wb, Y), W, A, B) :- vt_max(Wa, Wb, W),
    vt_extend(n(Wa, X), W, A), vt_extend(n(Wb, Y), W, B).

vt_max(A, B, A) :- bigger(A, B), !.
vt_max(_, B, B).

% Zero extension: a literal is written at the new width, anything else gets zero bits above.
vt_extend(n(W, X), W, n(W, X)) :- !.
vt_extend(n(V, k(C)), W, n(W, k(C1))) :- !, vt_fit(C, V, W, C1).
vt_extend(n(V, X), W, n(W, b(53771, n(Z, k(C)), n(V, X)))) :- minus(W, V, Z),
    vt_fit([0], 1, Z, C).

vt_cat(n(Wa, X), n(Wb, Y), n(W, b(53771, n(Wa, X), n(Wb, Y)))) :- plus(Wa, Wb, W),
    vt_not_too_wide(W).

vt_eq(A, B, n(1, b(53772, A1, B1))) :- vt_common(A, B, _, A1, B1).

vt_add1(n(W, X), n(W, b(53764, n(W, X), n(W, k(C))))) :- vt_fit([1], 1, W, C).

% a - b = a + ~b + 1 at the larger width.
vt_sub(A, B, E) :- vt_common(A, B, W, A1, n(W, Y)),
    vt_add1(n(W, b(53764, A1, n(W, u(53506, n(W, Y))))), E).

% a < b: the borrow of a - b, taken one bit above the larger width.
vt_lt(n(Wa, X), n(Wb, Y), n(1, s(n(16, k([W])), n(16, k([W])), Diff))) :-
    vt_max(Wa, Wb, W), plus(W, 1, W1), vt_not_too_wide(W1),
    vt_extend(n(Wa, X), W1, A), vt_extend(n(Wb, Y), W1, B), vt_sub(A, B, Diff).

% ---------------------------------------------------------------- record emission

% The builtin binds its result in this clause only; unification carries the handle on to the
% declaration that shares it.
vt_make(Record, Handle) :- trn_fac_exp(Record, H), vt_same(H, Handle), !.
% The builtin has printed why it refused the record; the translation stops with one message.
vt_make(_, _) :- vt_error(['the design model refused a record']).
vt_same(X, X) :- !.


% A module class, its members in source order, then its one behaviour: a par statement holding
% the module's statements.
% The connections of a submodule form its own behaviour, a par statement under it.
vt_emit_module(mod(Name, Decls, Stmts)) :-
    vt_make([0, pack(36869, 0, 0), pack(1, 0, 0), Name, pack(65535, 0, 0)], M),
    vt_emit_decls(Decls, M),
    vt_own(Stmts, Own),
    vt_emit_behaviour(Own, M),
    vt_emit_connections(Decls, Stmts).

% A module without statements of its own (a stage's states may do all its work) has no
% behaviour statement.
vt_emit_behaviour([], _) :- !.
vt_emit_behaviour(Own, M) :-
    vt_make([0, pack(41142, 0, 0), pack(6, 0, 1), pack(2, 0, 0), M, pack(65535, 0, 0)], P),
    vt_emit_stmts(Own, 1, P).

vt_own([], []) :- !.
vt_own([wp(_, _, _)|L], Own) :- !, vt_own(L, Own).
vt_own([S|L], [S|Own]) :- vt_own(L, Own).

vt_emit_connections([], _) :- !.
vt_emit_connections([d(sub, N, _, _, H)|Ds], Stmts) :- !,
    vt_connections_of(N, Stmts, Cs), vt_emit_connection_par(Cs, H),
    vt_emit_connections(Ds, Stmts).
vt_emit_connections([_|Ds], Stmts) :- vt_emit_connections(Ds, Stmts).

vt_connections_of(_, [], []) :- !.
vt_connections_of(N, [wp(N, PH, E)|L], [wr(53794, PH, E)|Cs]) :- !,
    vt_connections_of(N, L, Cs).
vt_connections_of(H, [_|L], Cs) :- vt_connections_of(H, L, Cs).

vt_emit_connection_par([], _) :- !.
vt_emit_connection_par(Cs, H) :- vt_emit_stmt(par(Cs), 1, H).

vt_emit_decls([], _) :- !.
vt_emit_decls([D|Ds], M) :- vt_emit_decl(D, M), !, vt_emit_decls(Ds, M).

vt_emit_decl(d(reg, N, W, none, H), M) :- !,
    vt_make([0, pack(35249, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(3, 0, W),
             pack(65535, 0, 0)], H).
vt_emit_decl(d(reg, N, W, k(C), H), M) :- !,
    vt_append(C, [pack(65535, 0, 0)], Tail),
    vt_make([0, pack(35249, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(3, 0, W),
             pack(11, 0, W)|Tail], H).
% A submodule instantiates an interface class holding copies of its module's terminals only,
% taken off the loaded classes at once: install puts the real module of that name in place.
vt_emit_decl(d(sub, N, _, sub(Class, Ports), H), M) :- !,
    vt_make([0, pack(36869, 0, 0), pack(1, 0, 0), Class, pack(65535, 0, 0)], I),
    vt_emit_interface(Ports, I),
    vt_make([0, pack(37510, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(13, 0, 0), I,
             pack(65535, 0, 0)], H),
    vt_make([2, I], _),
    vt_find_ports(Ports, H).
vt_emit_decl(d(stage, N, _, stage(Tasks, States, Segs), G), M) :- !,
    vt_make([0, pack(35925, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(65535, 0, 0)], G),
    vt_emit_tasks(Tasks, G),
    vt_emit_states(States, G),
    vt_initial_state(States, G),
    vt_emit_segments(Segs, G),
    vt_emit_state_bodies(States, G),
    vt_emit_segment_bodies(Segs).
vt_emit_decl(d(instr, N, W, instr(Code, Args, B), H), M) :- !,
    vt_make([0, pack(Code, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(3, 0, W),
             pack(65535, 0, 0)], H),
    vt_emit_task_args(Args, H),
    vt_emit_body(B, H).
vt_emit_decl(d(ram, N, W, Len, H), M) :- !,
    vt_make([0, pack(35761, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(3, 0, W),
             pack(4, 0, 0), Len, pack(65535, 0, 0)], H).
vt_emit_decl(d(K, N, W, _, H), M) :- vt_term_code(K, Code),
    vt_make([0, pack(Code, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), M, pack(3, 0, W),
             pack(65535, 0, 0)], H).

vt_emit_interface([], _) :- !.
vt_emit_interface([p(K, N, W, _)|Ps], I) :- vt_emit_decl(d(K, N, W, none, _), I),
    vt_emit_interface(Ps, I).

vt_find_ports([], _) :- !.
vt_find_ports([p(_, N, _, PH)|Ps], H) :- vt_make([1, H, N], PH), vt_find_ports(Ps, H).

vt_emit_tasks([], _) :- !.
vt_emit_tasks([t(N, Args, H)|Ts], G) :-
    vt_make([0, pack(36793, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), G, pack(3, 0, 1),
             pack(65535, 0, 0)], H),
    vt_emit_task_args(Args, H), !,
    vt_emit_tasks(Ts, G).

vt_emit_task_args([], _) :- !.
vt_emit_task_args(Args, H) :- vt_count(Args, 0, N), vt_handles(Args, Hs),
    vt_make([4, H, pack(7, 0, N)|Hs], _).
vt_handles([], []) :- !.
vt_handles([d(_, _, _, _, H)|Ds], [H|Hs]) :- vt_handles(Ds, Hs).

vt_emit_states([], _) :- !.
vt_emit_states([st(N, _, H)|Ss], G) :-
    vt_make([0, pack(36502, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), G, pack(65535, 0, 0)], H),
    vt_emit_states(Ss, G).

vt_initial_state([st(_, _, H)|_], G) :- vt_make([4, G, pack(11, 0, 0), H], _).

vt_emit_segments([], _) :- !.
vt_emit_segments([sg(N, States, H)|Ss], G) :-
    vt_make([0, pack(36181, 0, 0), pack(1, 0, 0), N, pack(2, 0, 0), G, pack(65535, 0, 0)], H),
    vt_emit_states(States, H), vt_initial_state(States, H), !,
    vt_emit_segments(Ss, G).

vt_emit_segment_bodies([]) :- !.
vt_emit_segment_bodies([sg(_, States, H)|Ss]) :- vt_emit_state_bodies(States, H), !,
    vt_emit_segment_bodies(Ss).

% State behaviours come after every state is made, since a goto names any of them.
vt_emit_state_bodies([], _) :- !.
vt_emit_state_bodies([st(_, B, H)|Ss], G) :- vt_emit_body(B, H), !,
    vt_emit_state_bodies(Ss, G).

vt_term_code(wire, 32945) :- !. vt_term_code(input, 33201) :- !. vt_term_code(output, 33457) :- !.
vt_term_code(inout, 33713).

% A statement's number holds at most 32767: a longer run of statements goes on in a par
% statement at the last number, which runs them all in the same step.
vt_emit_stmts([], _, _) :- !.
vt_emit_stmts([S, T|Ss], 32767, P) :- !, vt_emit_stmt(par([S, T|Ss]), 32767, P).
vt_emit_stmts([S|Ss], Seq, P) :- vt_emit_stmt(S, Seq, P), plus(Seq, 1, Next), !,
    vt_emit_stmts(Ss, Next, P).

vt_emit_stmt(wr(Code, H, E), Seq, P) :- !,
    vt_ops(E, Ops, [pack(65535, 0, 0)]),
    vt_make([0, pack(47328, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), P, pack(5, 0, 0),
             pack(Code, 0, 0), H|Ops], _).
vt_emit_stmt(goto(_, G, S), Seq, P) :- !, vt_emit_stmt(ex([pack(53832, 0, 0), G, S]), Seq, P).
vt_emit_stmt(call(_, _, G, SH, RH), Seq, P) :- !,
    vt_emit_stmt(ex([pack(54410, 0, 0), G, 0, SH, RH]), Seq, P).
vt_emit_stmt(ret(G, SH), Seq, P) :- !, vt_emit_stmt(ex([pack(53833, 0, 0), G, SH]), Seq, P).
vt_emit_stmt(ex(Code), Seq, P) :- !,
    vt_append(Code, [pack(65535, 0, 0)], Words),
    vt_make([0, pack(47328, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), P, pack(5, 0, 0)|Words], _).
vt_emit_stmt(wm(H, A, E), Seq, P) :- !,
    vt_ops(A, Ops, Ops1), vt_ops(E, Ops1, [pack(65535, 0, 0)]),
    vt_make([0, pack(47328, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), P, pack(5, 0, 0),
             pack(54054, 0, 0), H|Ops], _).
vt_emit_stmt(par(B), Seq, P) :- !,
    vt_make([0, pack(41142, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), P, pack(65535, 0, 0)], Q),
    vt_emit_stmts(B, 1, Q).
vt_emit_stmt(alt(Code, Cs, E), Seq, P) :-
    vt_make([0, pack(Code, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), P, pack(65535, 0, 0)], A),
    vt_emit_clauses(Cs, 1, A, Next),
    vt_emit_else(E, Next, A).

vt_emit_clauses([], N, _, N) :- !.
vt_emit_clauses([cl(C, B)|Cs], Seq, A, N) :-
    vt_ops(C, Ops, [pack(65535, 0, 0)]),
    vt_make([0, pack(47469, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), A, pack(5, 0, 0)|Ops], H),
    vt_emit_body(B, H),
    plus(Seq, 1, Next), vt_emit_clauses(Cs, Next, A, N).

vt_emit_else(none, _, _) :- !.
vt_emit_else(B, Seq, A) :-
    vt_make([0, pack(43885, 0, 0), pack(6, 0, Seq), pack(2, 0, 0), A, pack(65535, 0, 0)], H),
    vt_emit_body(B, H).

% A clause holds one statement: several are grouped in a par statement, none in an empty one.
vt_emit_body([S], H) :- !, vt_emit_stmt(S, 1, H).
vt_emit_body(B, H) :- vt_emit_stmt(par(B), 1, H).

% The operation words of an expression, made in the front end: w(Words, Tail), a difference
% list. An expression takes at most 2000 words, so that every record stays within the 4096 words
% the design model takes; the count also bounds the depth of the walk.
vt_words(E, E) :- vt_synthesis, !.
vt_words(E, w(L0, L)) :- vt_ops(E, L0, L, 0, _), !.

vt_ops(w(L0, L), L0, L) :- !.
vt_ops(E, L0, L) :- vt_ops(E, L0, L, 0, _).

vt_ops(_, _, _, N, _) :- bigger(N, 2000), !,
    vt_error(['expression too long for one statement (more than 2000 operation words)']).
vt_ops(n(W, k(C)), [pack(53249, 0, V)|L0], L, N0, N) :- !, plus(W, 0, V), vt_append(C, L, L0),
    plus(N0, 1, N1), vt_count(C, N1, N).
vt_ops(n(_, rt(H)), [pack(53537, 0, 0), H|L], L, N0, N) :- !, plus(N0, 2, N).
vt_ops(n(_, rr(H)), [pack(53539, 0, 0), H|L], L, N0, N) :- !, plus(N0, 2, N).
vt_ops(n(_, rm(H, A)), [pack(53797, 0, 0), H|L0], L, N0, N) :- !, plus(N0, 2, N1),
    vt_ops(A, L0, L, N1, N).
vt_ops(n(_, u(Code, A)), [pack(C, 0, 0)|L0], L, N0, N) :- !, plus(Code, 0, C), plus(N0, 1, N1),
    vt_ops(A, L0, L, N1, N).
vt_ops(n(_, b(Code, A, B)), [pack(C, 0, 0)|L0], L, N0, N) :- !, plus(Code, 0, C),
    plus(N0, 1, N1), vt_ops(A, L0, L1, N1, N2), vt_ops(B, L1, L, N2, N).
vt_ops(n(_, s(Hi, Lo, A)), [pack(54042, 0, 0)|L0], L, N0, N) :- plus(N0, 1, N1),
    vt_ops(Hi, L0, L1, N1, N2), vt_ops(Lo, L1, L2, N2, N3), vt_ops(A, L2, L, N3, N).

vt_count([], N, N) :- !.
vt_count([_|L], N0, N) :- !, plus(N0, 1, N1), vt_count(L, N1, N).

vt_append([], L, L) :- !.
vt_append([X|L1], L2, [X|L3]) :- !, vt_append(L1, L2, L3).
