export default function ServerPanel() {
  return (
    <section>
      <h2>Server</h2>
    </section>
  );
}
