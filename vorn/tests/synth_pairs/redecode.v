module redecode(input clk, input u, input [1:0] v, output [3:0] o, output [6:0] obs_r);
  reg [6:0] r = 7'b1011011;
  wire [1:0] du = u ? 2'b10 : 2'b01;
  wire [1:0] dv = v[0] ? 2'b10 : 2'b01;
  assign o = 4'b1 << du;
  always @(posedge clk) r <= {3'b0, 4'b1 << dv};
  assign obs_r = r;
endmodule
