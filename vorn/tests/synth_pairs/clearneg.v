module clearneg(input clk, input go, input [3:0] a, output busy, output [3:0] n,
                output [3:0] obs_count);
  reg [3:0] count = 0;
  reg [1:0] st = 0;
  reg act = 0;
  // done in the step of a start ends the task: the later write wins.
  always @(posedge clk) begin
    if (go) act <= 1;
    if (act)
      case (st)
        0: begin count <= 0; st <= 1; end
        1: begin count <= count + 1; if (count == 9) st <= 2; end
        2: begin act <= 0; st <= 0; end
      endcase
  end
  assign busy = count != 0;
  assign n = -a;
  assign obs_count = count;
endmodule
